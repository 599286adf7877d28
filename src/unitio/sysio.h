// Thin wrappers over POSIX transfers that complete partial transfers, retry
// on EINTR and wait for a non-blocking descriptor to become ready, so that
// callers see only "all done", "end" or "failed".
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

namespace twine {

// One read of at most `size` bytes, retried on EINTR: what is available now
// (a pipe may give less than asked). A non-blocking descriptor with nothing
// to give is waited for. Returns the bytes read, 0 at end of file, or -1 on
// an error (errno tells which).
ssize_t read_available(int fd, void* data, std::size_t size);

// Reads at least `need` bytes (need <= first.iov_len) into the first buffer,
// and whatever else arrives in the same calls into the second. Returns the
// total stored, which is below `need` only at end of file, or -1 on error.
ssize_t read_split(int fd, struct iovec first, struct iovec second, std::size_t need);

// Writes every byte described by the vector (which it consumes), waiting
// whenever a non-blocking descriptor is full. Returns true when all were
// written.
bool write_all(int fd, struct iovec* iov, int count);

// Writes every byte of one buffer; see write_all.
bool write_bytes(int fd, const void* data, std::size_t size);

}  // namespace twine
