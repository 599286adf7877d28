// Thin wrappers over POSIX transfers that complete partial transfers, retry
// on EINTR and wait for a non-blocking descriptor to become ready, so that
// callers see only "all done", "end" or "failed".
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace twine {

// One read of at most `size` bytes, retried on EINTR: what is available now
// (a pipe may give less than asked). A non-blocking descriptor with nothing
// to give is waited for. Returns the bytes read, 0 at end of file, or -1 on
// an error (errno tells which).
ssize_t read_available(int fd, void* data, std::size_t size);

// read_available at byte `at` of the file (pread): the descriptor's own
// offset neither used nor moved.
ssize_t read_available_at(int fd, void* data, std::size_t size, std::int64_t at);

// Reads at least `need` bytes (need <= first.iov_len) into the first buffer,
// and whatever else arrives in the same calls into the second. Returns the
// total stored, which is below `need` only at end of file, or -1 on error.
// With `at` at 0 or more the bytes come from that offset of the file on,
// the descriptor's own offset neither used nor moved.
ssize_t read_split(int fd, struct iovec first, struct iovec second, std::size_t need,
                   std::int64_t at = -1);

// Writes every byte described by the vector (which it consumes), waiting
// whenever a non-blocking descriptor is full. Returns true when all were
// written.
bool write_all(int fd, struct iovec* iov, int count);

// Writes every byte of one buffer; see write_all.
bool write_bytes(int fd, const void* data, std::size_t size);

// write_bytes with the plain write call rather than the vector one: the
// system takes a single buffer with less work, which shows where every
// record pair is a call of its own.
bool write_buffer(int fd, const void* data, std::size_t size);

// Memory of whole pages, zero-filled, taken straight from the system and
// given back when the object goes. Pages take memory only once written;
// populate() makes a range ready for writing in one call. Where the system
// cannot, its pages are made ready one fault at a time as they are first
// written, as for any memory: a fault costs several times more (far more in
// a virtual machine), which is what populate() is for.
class PageBuffer {
 public:
  PageBuffer() = default;
  ~PageBuffer();
  PageBuffer(PageBuffer&& other) noexcept;
  PageBuffer& operator=(PageBuffer&& other) noexcept;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  // Takes `bytes` (rounded up to whole pages); false when the system
  // refuses. Any memory held before is given back.
  bool allocate(std::size_t bytes);

  // allocate(), aligned to the processor's large pages (2 MiB) and asking
  // the system for them: each 2 MiB then costs one entry of the processor's
  // address cache instead of 512, and one fault. Meant for memory visited
  // all over, a little at a time. Where the system gives no large pages, it
  // is memory like any other.
  bool allocate_large(std::size_t bytes);

  // Makes the pages that hold bytes [offset, offset + bytes) ready.
  void populate(std::size_t offset, std::size_t bytes);

  char* data() const { return data_; }
  std::size_t size() const { return size_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  void release();

  char* data_ = nullptr;
  std::size_t size_ = 0;
};

// Whether the system gives large pages to memory that asks for them
// (PageBuffer::allocate_large). Read once from the system's setting; false
// when it cannot be read.
bool large_pages_offered();

// The same from the text of that setting: the choices with the one in force
// in brackets, "always [madvise] never".
bool large_pages_setting(std::string_view text);

}  // namespace twine
