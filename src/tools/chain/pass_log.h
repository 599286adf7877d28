// The events of a pass of a merge in passes, kept beside the pass's
// temporary file and read in step with it by the next pass: for each pair
// of the temporary file, the input it came from and whatever happened
// before it (first labels read, read warnings, ends of inputs, pairs
// dropped), and what happened after its last pair. Read in step, they let
// the last pass list and count every input as a merge in one pass would,
// in the same order, with memory that does not grow with the files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace twine {

enum class PassEvent : std::int32_t {
  pair = 1,        // the next pair of the temporary file
  first_pair = 2,  // an input's first pair read: the words are its label
  damaged = 3,     // a read warning: the label last read, the warning lines as text
  ended = 4,       // an input's end of file: the label last read
  dropped = 5,     // a pair dropped: the pair, or its label only when no file keeps it
};

struct PassEventHead {
  PassEvent kind = PassEvent::pair;
  std::int32_t origin = 0;  // the input (numbered from 1) the pair or read belongs to
  std::int32_t nrr = 0;     // pairs read from that input by then
  std::int32_t len = 0;     // words of the pair as the reader gave them (dropped, damaged)
  std::int32_t words = 0;   // words kept after the head
  std::int32_t text = 0;    // bytes of text kept after the words
  std::int32_t trouble = 0; // damaged: what the reader's warning was about (ReadTrouble)
  std::int32_t stream = 0;  // damaged: bytes at the end of the text that are the
                            // reason a compressed input's decoder gave
  std::int64_t byte = 0;    // damaged: where the damaged pair starts in its input
};

// Writes a log to a file that exists (made empty by the caller). A write
// that fails ends the run with the unit layer's report for `unit`, naming
// the log.
class PassLogWriter {
 public:
  PassLogWriter();
  void open(const std::string& path, std::int32_t unit);
  void put(const PassEventHead& head, const std::int32_t* words, std::string_view text);
  // Writes what is held and closes the file, the close checked.
  void close();

 private:
  void flush();
  void write_out(const void* data, std::size_t bytes);

  int fd_ = -1;
  std::string path_;
  std::int32_t unit_ = 0;
  std::vector<char> buffer_;
  std::size_t fill_ = 0;
};

// Reads a log from the start. A log that cannot be read, or ends inside an
// event, ends the run with the unit layer's report for `unit`.
class PassLogReader {
 public:
  PassLogReader();
  void open(const std::string& path, std::int32_t unit);
  // The next event: its head, its words into `words` (room for any pair),
  // its text into `text`. False at the end of the log.
  bool next(PassEventHead& head, std::int32_t* words, std::string& text);
  void close();

 private:
  // Fills [dest, dest + bytes); false at the end of the file before any
  // byte of it.
  bool take(void* dest, std::size_t bytes);

  int fd_ = -1;
  std::string path_;
  std::int32_t unit_ = 0;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

}  // namespace twine
