/*
 * Keeps events as consecutive binary records: a fixed head, then head.words 32-bit words, then
 * head.text bytes, with no separators. The writer gathers records in a buffer and the reader
 * refills one of the same size, so small events do not each cost a system call. Each side is used
 * as open, then put or next, then close; the writer's last records reach the file only at close.
 * Errors go to unit_refuse rather than back to the caller.
 */
#include "tools/chain/pass_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "merge/input.h"
#include "unitio/outcome.h"
#include "unitio/sysio.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr std::size_t kLogBuffer = std::size_t{64} << 10;

// Opens a log file; a log that cannot be opened ends the run with the open's
// error number, reported for `unit`.
int open_log(const std::string& path, int flags, std::int32_t unit) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) unit_refuse(unit, path, open_error_number(errno));
  return fd;
}

// Whether a head read from a log can be one that PassLogWriter wrote.
bool plausible(const PassEventHead& h) {
  // These bounds must hold before next() uses the sizes: a negative count would turn into a huge
  // size_t, and the caller's word array is filled without its length being passed.
  const auto kind = static_cast<std::int32_t>(h.kind);
  return kind >= static_cast<std::int32_t>(PassEvent::pair) &&
         kind <= static_cast<std::int32_t>(PassEvent::dropped) && h.words >= 0 &&
         h.words <= kBufferWords && h.text >= 0 && h.text <= (1 << 16);
}

}  // namespace

PassLogWriter::PassLogWriter() : buffer_(kLogBuffer) {}

void PassLogWriter::open(const std::string& path, std::int32_t unit) {
  path_ = path;
  unit_ = unit;
  fill_ = 0;
  fd_ = open_log(path, O_WRONLY | O_TRUNC, unit);
}

void PassLogWriter::write_out(const void* data, std::size_t bytes) {
  if (!write_bytes(fd_, data, bytes)) unit_refuse(unit_, path_, kErrWrite);
}

void PassLogWriter::flush() {
  if (fill_ > 0) write_out(buffer_.data(), fill_);
  fill_ = 0;
}

void PassLogWriter::put(const PassEventHead& head, const std::int32_t* words,
                        std::string_view text) {
  // The text's length is taken from the view, not from head.text; the two must agree, or the
  // reader loses its place.
  const std::size_t word_bytes = static_cast<std::size_t>(head.words) * sizeof(std::int32_t);
  const std::size_t bytes = sizeof head + word_bytes + text.size();
  // With 65,500 of 65,536 bytes filled, a 60-byte record exceeds the 36 left and forces a flush.
  // Flushing first also keeps the order when a large record bypasses the buffer.
  if (bytes > buffer_.size() - fill_) flush();
  if (bytes > buffer_.size()) {
    // A large pair goes out from its own buffer.
    write_out(&head, sizeof head);
    write_out(words, word_bytes);
    write_out(text.data(), text.size());
    return;
  }
  char* at = buffer_.data() + fill_;
  std::memcpy(at, &head, sizeof head);
  if (word_bytes > 0) std::memcpy(at + sizeof head, words, word_bytes);
  if (!text.empty()) std::memcpy(at + sizeof head + word_bytes, text.data(), text.size());
  fill_ += bytes;
}

void PassLogWriter::close() {
  flush();
  // Checked because some file systems report a failed write only at close.
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!closed) unit_refuse(unit_, path_, kErrWrite);
}

PassLogReader::PassLogReader() : buffer_(kLogBuffer) {}

void PassLogReader::open(const std::string& path, std::int32_t unit) {
  path_ = path;
  unit_ = unit;
  pos_ = end_ = 0;
  fd_ = open_log(path, O_RDONLY, unit);
}

bool PassLogReader::take(void* dest, std::size_t bytes) {
  auto* to = static_cast<char*>(dest);
  std::size_t got = 0;
  while (got < bytes) {
    if (pos_ == end_) {
      // The buffer is empty here, so a direct read skips nothing. Taking 100,000 bytes with 1,000
      // buffered copies those, then reads straight into place until fewer than 65,536 are still
      // wanted.
      const std::size_t want = bytes - got;
      // Large pieces go straight to their place.
      char* into = want >= buffer_.size() ? to + got : buffer_.data();
      const ssize_t n = read_available(fd_, into, want >= buffer_.size() ? want : buffer_.size());
      if (n < 0) unit_refuse(unit_, path_, kErrRead);
      if (n == 0) {
        if (got == 0) return false;
        unit_refuse(unit_, path_, kErrRead);  // the log ends inside an event
      }
      if (into != buffer_.data()) {
        got += static_cast<std::size_t>(n);
        continue;
      }
      pos_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    const std::size_t n = std::min(bytes - got, end_ - pos_);
    std::memcpy(to + got, buffer_.data() + pos_, n);
    pos_ += n;
    got += n;
  }
  return true;
}

bool PassLogReader::next(PassEventHead& head, std::int32_t* words, std::string& text) {
  if (!take(&head, sizeof head)) return false;
  if (!plausible(head)) unit_refuse(unit_, path_, kErrRead);
  const std::size_t word_bytes = static_cast<std::size_t>(head.words) * sizeof(std::int32_t);
  // Once a head has been read, even a clean end of file means a cut record, so false from take()
  // is an error here.
  if (word_bytes > 0 && !take(words, word_bytes)) unit_refuse(unit_, path_, kErrRead);
  text.resize(static_cast<std::size_t>(head.text));
  if (!text.empty() && !take(text.data(), text.size())) unit_refuse(unit_, path_, kErrRead);
  return true;
}

void PassLogReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace twine
