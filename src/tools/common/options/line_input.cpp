/*
 * Cuts what a descriptor delivers into lines, handing out views into one buffer that is refilled
 * by a chunk only when no whole line is left in it.
 */
#include "tools/common/options/line_input.h"

#include <cerrno>

#include "unitio/sysio.h"

namespace twine {
namespace {

// Bytes asked of each read.
constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

LineInput::Got LineInput::next(std::string_view& line) {
  std::size_t searched = start_;
  for (;;) {
    const std::string_view held(bytes_);
    if (const std::size_t end = held.find('\n', searched); end != std::string_view::npos) {
      line = held.substr(start_, end - start_);
      start_ = end + 1;
      return Got::line;
    }
    if (at_end_) {
      if (start_ == held.size()) return Got::end;
      line = held.substr(start_);
      start_ = held.size();
      return Got::line;
    }
    // Keep only the unfinished line, then read more after it.
    bytes_.erase(0, start_);
    start_ = 0;
    // The bytes kept were already searched without finding a newline, so the next search begins at
    // the new ones.
    searched = bytes_.size();
    bytes_.resize(searched + kChunk);
    const ssize_t got = read_available(fd_, bytes_.data() + searched, kChunk);
    // Taken before the resize, which may change errno.
    const int read_error = errno;
    bytes_.resize(searched + (got > 0 ? static_cast<std::size_t>(got) : 0));
    if (got < 0) {
      errno = read_error;
      return Got::failed;
    }
    at_end_ = got == 0;
  }
}

}  // namespace twine
