/*
 * Gathers writes in a buffer that goes to the descriptor when the next block would not fit or at
 * close. The first failure clears ok_ for good; later data are dropped, so one check at close()
 * covers them all.
 */
#include "gen/sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bench {
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

FileSink::FileSink(const std::string& path, std::size_t buffer) : buf_(buffer) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  ok_ = fd_ >= 0;
}

FileSink::~FileSink() { close(); }

void FileSink::drain() {
  if (used_ > 0 && ok_) ok_ = write_all(fd_, buf_.data(), used_);
  used_ = 0;
}

void FileSink::write(const char* data, std::size_t size) {
  bytes_ += size;
  // Draining first keeps the file in order, as a block that fills the buffer bypasses it.
  if (used_ + size > buf_.size()) drain();
  if (size >= buf_.size()) {
    if (ok_) ok_ = write_all(fd_, data, size);
    return;
  }
  std::memcpy(buf_.data() + used_, data, size);
  used_ += size;
}

bool FileSink::close() {
  if (fd_ < 0) return ok_;
  drain();
  if (::close(fd_) != 0) ok_ = false;
  fd_ = -1;
  return ok_;
}

}  // namespace bench
