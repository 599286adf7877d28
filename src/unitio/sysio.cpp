#include "unitio/sysio.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <utility>

namespace twine {
namespace {

// After a transfer failed with `err`: true when it should be tried again,
// once an interruption passed or a non-blocking descriptor became ready.
// The descriptor's flags are left alone: a parent that set O_NONBLOCK
// shares them. False for any other error, or when the wait itself failed
// (errno then tells why).
bool retry(int fd, int err, short events) {
  if (err == EINTR) return true;
  if (err != EAGAIN && err != EWOULDBLOCK) return false;
  struct pollfd p = {fd, events, 0};
  for (;;) {
    // Ready, closed by the other end, or in error: the next transfer says
    // which.
    if (::poll(&p, 1, -1) >= 0) return true;
    if (errno != EINTR) return false;
  }
}

}  // namespace

ssize_t read_available(int fd, void* data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, data, size);
    if (got >= 0 || !retry(fd, errno, POLLIN)) return got;
  }
}

ssize_t read_available_at(int fd, void* data, std::size_t size, std::int64_t at) {
  for (;;) {
    const ssize_t got = ::pread(fd, data, size, static_cast<off_t>(at));
    if (got >= 0 || !retry(fd, errno, POLLIN)) return got;
  }
}

ssize_t read_split(int fd, struct iovec first, struct iovec second, std::size_t need,
                   std::int64_t at) {
  std::size_t done = 0;
  while (done < need) {
    struct iovec iov[2] = {first, second};
    const ssize_t got = at < 0 ? ::readv(fd, iov, 2)
                               : ::preadv(fd, iov, 2, static_cast<off_t>(at) + static_cast<off_t>(done));
    if (got < 0) {
      if (retry(fd, errno, POLLIN)) continue;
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
  for (;;) {
    // Empty pieces need no call (and a call with nothing to write would
    // look like a failure).
    while (count > 0 && iov->iov_len == 0) {
      ++iov;
      --count;
    }
    if (count == 0) break;
    const int batch = count < IOV_MAX ? count : IOV_MAX;
    ssize_t put = ::writev(fd, iov, batch);
    if (put < 0) {
      if (retry(fd, errno, POLLOUT)) continue;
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

[[gnu::hot]] bool write_buffer(int fd, const void* data, std::size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = ::write(fd, at, size);
    if (put < 0) {
      if (retry(fd, errno, POLLOUT)) continue;
      return false;
    }
    if (put == 0) return false;
    at += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool write_bytes(int fd, const void* data, std::size_t size) {
  struct iovec iov = {const_cast<void*>(data), size};
  return write_all(fd, &iov, 1);
}

namespace {

std::size_t page_size() {
  static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t round_up(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

PageBuffer::~PageBuffer() { release(); }

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

bool PageBuffer::allocate(std::size_t bytes) {
  release();
  const std::size_t size = round_up(bytes > 0 ? bytes : 1, page_size());
  void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  data_ = static_cast<char*>(p);
  size_ = size;
  return true;
}

bool PageBuffer::allocate_large(std::size_t bytes) {
  constexpr std::size_t kLarge = std::size_t{2} << 20;
  const std::size_t size = round_up(bytes > 0 ? bytes : 1, page_size());
  // Mapped with a large page's room to spare, then trimmed to an aligned
  // range.
  if (!allocate(size + kLarge)) return false;
  char* const start = data_;
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  char* const aligned = start + (round_up(address, kLarge) - address);
  const std::size_t head = static_cast<std::size_t>(aligned - start);
  if (head > 0) ::munmap(start, head);
  if (size_ - head > size) ::munmap(aligned + size, size_ - head - size);
#ifdef MADV_HUGEPAGE
  ::madvise(aligned, size, MADV_HUGEPAGE);
#endif
  data_ = aligned;
  size_ = size;
  return true;
}

void PageBuffer::populate(std::size_t offset, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (data_ == nullptr || offset >= size_ || bytes == 0) return;
  const std::size_t first = offset / page_size() * page_size();
  const std::size_t end = std::min(size_, round_up(offset + bytes, page_size()));
  // A system without it refuses; the pages are then faulted in as written.
  ::madvise(data_ + first, end - first, MADV_POPULATE_WRITE);
#else
  (void)offset;
  (void)bytes;
#endif
}

void PageBuffer::release() {
  if (data_ != nullptr) ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

bool large_pages_setting(std::string_view text) {
  return text.find("[always]") != std::string_view::npos ||
         text.find("[madvise]") != std::string_view::npos;
}

bool large_pages_offered() {
  static const bool offered = [] {
    const int fd = ::open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[128];
    const ssize_t got = read_available(fd, text, sizeof text);
    ::close(fd);
    return got > 0 && large_pages_setting({text, static_cast<std::size_t>(got)});
  }();
  return offered;
}

}  // namespace twine
