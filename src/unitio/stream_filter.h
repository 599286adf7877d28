// Filters between a unit and its file, for a program whose files may be
// compressed: a read filter decodes what the file holds into what the unit
// reads (its records, framing and all), a write filter encodes what the
// unit writes. The unit layer stays ignorant of the encodings: a program
// gives a unit a maker of read filters, asked at each file's first bytes,
// and a write filter for a file it writes. twine itself gives none.
#pragma once

#include <sys/uio.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace twine {

class ReadFilter {
 public:
  virtual ~ReadFilter() = default;

  // At most n bytes of the decoded stream at `into`, reading the descriptor
  // `fd` as it needs: the bytes given (> 0), 0 at the end of the stream, or
  // -1 when a read of the descriptor failed (errno set) or the stream is
  // damaged (damaged(), with reason()).
  virtual ssize_t read(int fd, char* into, std::size_t n) = 0;

  // read() where the filter may keep the bytes in memory of its own (a
  // filter that decodes ahead, into blocks): `at` is set to `own` (n
  // bytes of the unit's, filled as read() fills them) or to the filter's
  // block, which stays the unit's to read until its next call of the
  // filter or the filter's end.
  virtual ssize_t read_lent(int fd, char* own, std::size_t n, char*& at) {
    at = own;
    return read(fd, own, n);
  }

  // Starts the decoding of the first bytes for a filter that decodes ahead,
  // without waiting for them: the first read_lent (with the same n) then
  // finds them made or on their way. Others do nothing.
  virtual void begin(int fd, std::size_t n) {
    (void)fd;
    (void)n;
  }

  virtual bool damaged() const = 0;
  virtual const std::string& reason() const = 0;
  // What the file is ("gzip", "xz", "zstd").
  virtual std::string_view method() const = 0;
  // The memory the filter holds now (a decoder's window, its blocks).
  virtual std::size_t memory() const = 0;
  // The bytes of the file read so far.
  virtual std::int64_t file_bytes_read() const = 0;
};

// Given the first bytes of a file, as the unit has read them (`n` of them:
// at least kFilterPeekBytes, or the whole file when it is shorter), a
// filter that reads it, or nullptr to read it as it is. A filter made
// begins with those bytes, which the unit will not read again.
inline constexpr std::size_t kFilterPeekBytes = 16;
using ReadFilterMaker = std::unique_ptr<ReadFilter> (*)(const char* first, std::size_t n);

// From now on each file connected to `unit` is read through a filter when
// `maker` gives one for its first bytes (nullptr: never).
void unit_filter_reads(std::int32_t unit, ReadFilterMaker maker);

// What the unit's current file is read through ("gzip", ...); empty while
// it is read as it is, or before its first read.
std::string_view unit_read_filter_method(std::int32_t unit);

// The read filter's reason when the unit's file is damaged in its encoding
// (a cut stream, a bad checksum); empty otherwise.
std::string unit_stream_damage(std::int32_t unit);

// The memory the unit's read filter holds, 0 without one.
std::size_t unit_read_filter_memory(std::int32_t unit);

// How far the unit has read into its file itself: for a file read through a
// filter, the bytes the filter took from it (so that progress is measured
// against the file's size); otherwise the unit's position.
std::int64_t unit_file_bytes_read(std::int32_t unit);

class WriteFilter {
 public:
  virtual ~WriteFilter() = default;
  // Takes the bytes of `count` pieces the unit writes and writes what they
  // become to `fd`. False when a write failed (errno) or the filter did.
  virtual bool write(int fd, const struct iovec* iov, int count) = 0;
  // Ends the stream, writing its last bytes to `fd`; false as write().
  virtual bool finish(int fd) = 0;
  // Before a report that may end the run: hands the system every byte
  // written so far and waits for it, where that leaves the stream as it
  // would be (a filter that writes behind the unit without encoding);
  // others do nothing. False as write().
  virtual bool hand_over(int fd) {
    (void)fd;
    return true;
  }
};

// Writes the file now connected to `unit` through `filter`, until the unit
// is closed, when the filter ends the stream (its failure is a failed write
// of the close). nullptr: as it is.
void unit_filter_writes(std::int32_t unit, std::unique_ptr<WriteFilter> filter);

}  // namespace twine
