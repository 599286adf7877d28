// One of the two files twine-diff compares: its unit, the name the user gave
// it, and what reading it found (its pairs, the first one out of merge
// order, damage, a failed read). It reads the pairs a selection takes, whole,
// into a buffer of its own, and passes over the data of the others.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/label.h"
#include "records/reader_in_place.h"
#include "tools/common/options/selection_tally.h"
#include "tools/common/pairs/order_check.h"
#include "tools/common/pairs/pair_scan.h"
#include "tools/common/report/message.h"

namespace twine {

// A pair's number in its file (from 1) and the byte where it starts.
struct PairPlace {
  std::int64_t pair = 0;
  std::int64_t byte = 0;
};

// "pair 5 at byte 400"
std::string place_text(const PairPlace& at);

// Where a file stopped being a sequence of pairs, and why.
struct DiffDamage {
  DamageKind kind = DamageKind::read_error;
  PairPlace at;
  std::string what;
  std::string hint;  // about the file's byte order, or empty
};

// The first pair out of merge order, and what is wrong with its place.
struct OrderProblem {
  PairPlace at;
  std::string what;
};

enum class ReadState {
  pair,     // a pair the selection takes is in the buffer
  end,      // the file has ended, at its end or (with damage()) at damage
  damaged,  // the file is damaged here: see damage()
  failed,   // the system failed a read or the open: see failure()
};

class DiffInput {
 public:
  // Reads `file` ("-": standard input) through `unit` into `buffer`, which
  // holds kBufferWords words.
  DiffInput(std::int32_t unit, std::string file, std::int32_t* buffer);

  // Connects the unit to the file; false, with failure() set, when it
  // cannot be opened.
  bool open();

  // Reads the next pair that the tally's selection takes (the tally notes
  // every label read). After damage the file has ended: later calls give
  // `end`.
  ReadState next(SelectionTally& tally);

  // Starts again from the file's first pair, its counts and order check
  // too (only for a regular file; false, with failure() set, when the
  // system refuses).
  bool rewind();

  // Reads the pair that starts at `at` again into the buffer (regular
  // files only). False, with failure() set, when it cannot be read whole
  // as it was the first time.
  bool read_again(const PairPlace& at);

  const std::string& file() const { return file_; }
  // The file as messages name it ("standard input" for -).
  std::string shown() const;
  std::int32_t unit() const { return unit_; }

  // Whether a pair that lies whole in the unit's read-ahead, as the writer
  // writes it, is taken there (records/reader_in_place.h) rather than
  // scanned: the same pairs, places and damage either way. On by default;
  // off keeps every pair to the scan, the plain twin the tests hold the
  // fast path to.
  void read_in_place(bool on) { in_place_ = on; }

  // The file bytes of the pair in the buffer, framing included, when it was
  // taken in place (null otherwise): valid until this file is read again.
  // Two such pairs of the same bytes are the same pair, label and data.
  const PairBytes& file_bytes() const { return bytes_; }

  const std::int32_t* label() const { return buf_; }
  const std::int32_t* data() const { return buf_ + kLabelWords; }
  std::int32_t data_words() const { return words_; }
  PairPlace place() const { return place_; }

  // A regular file, which can be read again from its start.
  bool rewindable() const { return rewindable_; }
  // A regular file read as it is, whose pairs can be read again at their
  // place; a compressed one has no place to go back to but its start. Known
  // once the file's first bytes are read.
  bool rereadable() const { return rewindable_ && compression().empty(); }
  // The compression the file is read through ("zstd"; "" for none).
  std::string_view compression() const;
  bool opened() const { return opened_; }
  std::int64_t pairs_read() const { return pairs_read_; }
  std::int64_t skipped() const { return skipped_; }
  bool in_order() const { return !order_problem_; }
  const std::optional<OrderProblem>& order_problem() const { return order_problem_; }
  const std::optional<DiffDamage>& damage() const { return damage_; }
  const std::optional<FileFailure>& failure() const { return failure_; }
  // The byte order the file is read in (as its first length field showed).
  bool big_endian() const;
  // The message of failure(), naming the file as the user did.
  Message failure_message() const;

 private:
  ReadState fail(Outcome error);
  // Takes the next pair in place into the buffer, as a scan would give it;
  // false, with nothing read, when it must be scanned.
  bool next_in_place(Scan& s);

  std::int32_t unit_;
  std::string file_;
  std::int32_t* buf_;
  std::int32_t words_ = 0;
  PairPlace place_;
  PairBytes bytes_;
  bool in_place_ = true;
  bool opened_ = false;
  bool rewindable_ = false;
  bool ended_ = false;
  std::int64_t pairs_read_ = 0;
  std::int64_t skipped_ = 0;
  OrderCheck order_;
  std::optional<OrderProblem> order_problem_;
  std::optional<DiffDamage> damage_;
  std::optional<FileFailure> failure_;
};

}  // namespace twine
