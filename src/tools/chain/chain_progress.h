// The progress of a merge on standard error: the share of the input bytes
// read (when the inputs' sizes are known), the pairs written, the rate and
// the time left. On a terminal it is one line, replaced a few times a
// second, fitted to the terminal's width and cleared at the end and before
// any other line. Elsewhere (a log file, a pipe) each update is a line of
// its own, ending in a newline, every few seconds once the run has lasted
// about a second: a log reads line by line, and carriage returns and blanks
// would only clutter it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace twine {

// What the line says, from what is known at one moment.
struct ProgressState {
  std::int64_t bytes_read = 0;
  std::int64_t bytes_total = -1;  // -1: not known (an input is a pipe)
  std::int64_t pairs_written = 0;
  double seconds = 0;             // since the start
};

// The line: "PROGRAM: 42% of 1.2 GB read, 1,234,567 pairs written, 350 MB/s,
// 0:03 left", without the share and the time left when the total is not
// known. With `room` (0: no limit) it is made to fit that many columns by
// leaving out, in turn, the program's name, the rate, the word "written" and
// the pairs; what is still too long is the shortest form.
std::string progress_line(std::string_view program, const ProgressState& s,
                          std::size_t room = 0);

class ChainProgress {
 public:
  // `units` are the inputs' units. Shown on a terminal once the run has
  // lasted about a second, or from the start when `always`; off a terminal
  // only when `always`, and then once the run has lasted about a second.
  ChainProgress(std::string_view program, std::span<const std::int32_t> units, bool always);

  // Counts a pair written; now and then looks at the clock and updates the
  // line.
  void pair_written() {
    ++pairs_;
    if (--countdown_ == 0) look();
  }

  // pair_written() for n pairs.
  void pairs_written(std::size_t n) {
    pairs_ += static_cast<std::int64_t>(n);
    countdown_ -= static_cast<int>(n);
    if (countdown_ <= 0) look();
  }

  // Ends the progress: on a terminal its line is cleared; the lines of a
  // log stay as written.
  void finish();

 private:
  void look();

  std::string program_;
  std::span<const std::int32_t> units_;
  std::int64_t total_ = -1;
  bool enabled_ = false;
  bool on_terminal_ = false;
  std::int64_t pairs_ = 0;
  int countdown_ = 0;
  double start_ = 0;
  double next_show_ = 0;
};

}  // namespace twine
