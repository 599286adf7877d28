#include "unitio/sysio.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

namespace twine {

ssize_t read_available(int fd, void* data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, data, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

ssize_t read_split(int fd, struct iovec first, struct iovec second, std::size_t need) {
  std::size_t done = 0;
  while (done < need) {
    struct iovec iov[2] = {first, second};
    const ssize_t got = ::readv(fd, iov, 2);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    const auto n = static_cast<std::size_t>(got);
    done += n;
    if (n < first.iov_len) {
      first.iov_base = static_cast<char*>(first.iov_base) + n;
      first.iov_len -= n;
    } else {
      // The first buffer is full; anything beyond went into the second,
      // which the caller takes as read-ahead.
      return static_cast<ssize_t>(done);
    }
  }
  return static_cast<ssize_t>(done);
}

bool write_all(int fd, struct iovec* iov, int count) {
  while (count > 0) {
    const int batch = count < IOV_MAX ? count : IOV_MAX;
    ssize_t put = ::writev(fd, iov, batch);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) return false;
    // Consume what was written; a partial write resumes mid-vector.
    auto left = static_cast<std::size_t>(put);
    while (count > 0 && left >= iov->iov_len) {
      left -= iov->iov_len;
      ++iov;
      --count;
    }
    if (count > 0) {
      iov->iov_base = static_cast<char*>(iov->iov_base) + left;
      iov->iov_len -= left;
    }
  }
  return true;
}

}  // namespace twine
