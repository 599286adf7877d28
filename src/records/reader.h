// Reads one record pair from a unit into a caller's record buffer.
#pragma once

#include <cstdint>
#include <string_view>

namespace twine {

// Reader status k: negative when a pair is in the buffer.
enum ReadStatus : std::int32_t {
  kReadFull = -2,    // pair read and the buffer is exactly full
  kReadPair = -1,    // pair read with room to spare
  kReadEnd = 0,      // end of file where a label was expected
  kReadCut = 1,      // pair read, data cut to fit the buffer
  kReadFailed = 2,   // a read failed (warning listed)
};

// Reads one record of unit nf, storing its first max(length, 0) words; the
// whole record is consumed. ok false on failure; length set to 0 at end of
// file, kept otherwise. A connection refused because the file is in use by
// another unit (error 48), and a read that the system failed (error 39 from
// a read call, not from the file's content), end the run with the unit
// report.
void rdbuf(std::int32_t nf, std::int32_t* ibuf, std::int32_t& length, bool& ok);

// Reads the next pair of unit iu into ibuf (capacity imax words, label
// included). Sets the status k and the words filled len.
void fbuffin(std::int32_t iu, std::int32_t* ibuf, std::int32_t imax, std::int32_t& k,
             std::int32_t& len);

// A record buffer of imax words and, beside it, an optional small one of
// small_words words (at least a label's 8, or it is not used). A reader of
// many inputs keeps each input's pair in a small buffer when it fits: the
// small buffers lie together in a few pages the processor keeps at hand,
// where the large ones would each cost a page of their own.
struct PairBuffers {
  std::int32_t* ibuf;
  std::int32_t imax;
  std::int32_t* small = nullptr;
  std::int32_t small_words = 0;
};

// fbuffin into ibuf of imax words: the same status, words and warnings
// whichever buffer is used. A pair whose stored words (len) fit the small
// buffer goes there instead of into ibuf. at is set to the buffer that
// received the label, and left as it was when no label was accepted (the
// buffer of the previous pair then still holds the label last read). A
// label that was read may be left in the small buffer too, when its pair
// went to ibuf.
void fbuffin_split(std::int32_t iu, const PairBuffers& to, std::int32_t& k, std::int32_t& len,
                   std::int32_t*& at);

// What the warning the reader listed last was about, for a program that
// reports the damage elsewhere too. Meaningful right after a read that gave
// a warning (k of 1 or 2); not reset by reads that give none.
enum class ReadTrouble {
  none,
  label,             // no label record could be read where one belongs
  ends_after_label,  // the file ends after a label, before its data record
  data,              // the data record could not be read, or is shorter than its label says
  negative_length,   // the label implies a data record of negative length
  too_large,         // the pair is larger than the record buffer
  bad_packing,       // the label's packing density lies outside -32..32 (the run stops
                     // on it: never a read's last trouble, named for those who report it)
};
ReadTrouble last_read_trouble();

// The byte offset in its file of the pair the reader began last: where the
// label record of the pair just read, passed over or found damaged starts,
// whatever pairs a selection passed over before it.
std::int64_t last_pair_start();

// Sets what last_pair_start() gives, for the reader's in-place path
// (reader_in_place.h): the offset of the pair it takes.
void reader_note_pair_start(std::int64_t byte);

// Called when a label read from unit iu has a packing density outside
// -32..32, before the run is stopped on it (bad_label_stop): a program that
// reads many inputs can say which one it was. It may end the run itself,
// as bad_label_stop would; if it returns, bad_label_stop follows. nullptr
// (the default) calls nothing.
using BadLabelNote = void (*)(std::int32_t iu, const std::int32_t* label);
void set_bad_label_note(BadLabelNote note);

// Where the reader's warning lines go: the listing (unit 6) while no sink is
// set. A program that lists a read later than it makes it (a merge in
// passes lists the reads of an early pass in the last) sets a sink that
// keeps the lines; nullptr sends them to the listing again.
using ReadWarningSink = void (*)(std::string_view line, void* context);
void set_read_warning_sink(ReadWarningSink sink, void* context);

// fbuffin_split in two calls, for a reader that decides by the label
// whether it wants the data: fbuffin_label reads the label; then either
// fbuffin_data reads the data record as fbuffin_split would, or
// fbuffin_pass passes over it without storing it. Either way the pair
// gives the status, words (len) and listing lines that fbuffin_split gives
// it, a damaged pair included, and the unit stands at the next label.
struct PairStart {
  // A label was accepted: its data record is next, and one of the two
  // calls must take it. Otherwise k and len are final (end of file, or a
  // label that cannot be read, its warning listed) and `at` is null.
  bool label = false;
  std::int32_t k = kReadEnd;   // the pair's status once its data are taken whole
  std::int32_t len = 0;        // the words the pair gives
  std::int32_t* at = nullptr;  // the buffer holding the label, as fbuffin_split sets it
  std::int32_t words = 0;      // data words a full read stores after the label
  bool negative = false;       // no data length: the record is passed over and the pair fails
};

// Reads the label of the next pair into `to` as fbuffin_split does (with
// the size warning of a pair too large, and the end of the run for a bad
// packing density).
PairStart fbuffin_label(std::int32_t iu, const PairBuffers& to);

// Reads the data record of the pair whose label `start` describes into the
// buffer after its label. Sets k and len.
void fbuffin_data(std::int32_t iu, const PairStart& start, std::int32_t& k, std::int32_t& len);

// Passes over the data record of the pair whose label `start` describes,
// storing nothing (a large record on a regular file is not even read), and
// sets k and len as fbuffin_data would. A longer record than the label
// implies, and trailing length fields unlike the leading ones, pass as they
// do for the full read.
void fbuffin_pass(std::int32_t iu, const PairStart& start, std::int32_t& k, std::int32_t& len);

}  // namespace twine
