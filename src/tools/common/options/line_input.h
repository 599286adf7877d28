// Text read line by line from a descriptor: a file, or standard input that
// may be a pipe, a terminal or a non-blocking descriptor handed over by the
// caller (waited for, not failed on).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace twine {

class LineInput {
 public:
  explicit LineInput(int fd) : fd_(fd) {}

  enum class Got { line, end, failed };

  // The next line, without its newline (the last line may lack one); the
  // view holds until the next call. `failed` when a read failed: errno is
  // then that read's error.
  Got next(std::string_view& line);

 private:
  int fd_;
  std::string bytes_;      // read so far; [start_, end) not yet handed out
  std::size_t start_ = 0;
  bool at_end_ = false;
};

}  // namespace twine
