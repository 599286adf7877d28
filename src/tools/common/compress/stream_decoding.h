// The decoding of one compressed file as a unit reads it, one read at a
// time: each read() gives at most n decoded bytes, reading the file as it
// needs. Both read filters of compressed files are made of it: the one
// that decodes on the unit's own thread, and the one whose worker decodes
// ahead of the unit, read after read, into blocks the unit takes in turn.
// The same calls with the same sizes give the same results, a failed read
// and damage at the same place among them.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/common/compress/compression.h"
#include "tools/common/compress/decoder.h"

namespace twine {

// The compressed bytes read from the file at a time.
inline constexpr std::size_t kCompressedRead = std::size_t{128} << 10;

class StreamDecoding {
 public:
  // One read of the file: bytes, 0 at its end, -1 with errno.
  using FileRead = ssize_t (*)(void* context, int fd, unsigned char* into, std::size_t n);

  // A decoding of `c` with `d`, beginning with the file's first n bytes,
  // which were read before.
  StreamDecoding(Compression c, std::unique_ptr<Decoder> d, const char* first, std::size_t n);

  // At most n decoded bytes at `into` (> 0), 0 at the end of the stream, or
  // -1 when a read of the file failed (errno) or the stream is damaged
  // (damaged()). The bytes decoded before damage are given first, damaged()
  // still false; the read after them gives -1 and makes it true. The file
  // is read with `file_read`.
  ssize_t read(int fd, char* into, std::size_t n, FileRead file_read, void* context);

  bool damaged() const { return damaged_; }
  const std::string& reason() const { return reason_; }
  Compression method() const { return method_; }
  // The decoder's memory and the buffer of compressed bytes.
  std::size_t memory() const { return decoder_->memory() + in_size_; }
  std::int64_t file_bytes_read() const { return file_bytes_; }

 private:
  ssize_t tell_damage() {
    damaged_ = true;
    return -1;
  }

  Compression method_;
  std::unique_ptr<Decoder> decoder_;
  // Left unset: the reads fill it where they are made (a decoding worker's
  // thread, for many inputs at once), not the thread that sets it up.
  std::size_t in_size_;
  std::unique_ptr<unsigned char[]> in_;
  std::size_t in_pos_ = 0;
  std::size_t in_len_ = 0;
  bool at_end_ = false;
  bool found_ = false;    // the decoder found damage
  bool damaged_ = false;  // and a read has told it
  std::string reason_;
  std::int64_t file_bytes_ = 0;
};

}  // namespace twine
