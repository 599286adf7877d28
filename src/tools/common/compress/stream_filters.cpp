/*
 * Puts decoding or encoding filters on a unit. For reading, the unit layer is given a maker
 * function, which looks at a file's first bytes and builds a StreamDecoding, run either on the
 * calling thread or by a decode-ahead worker. For writing, the filter is built and started first
 * and handed to the unit only on success, so a false return leaves the unit unchanged.
 */
#include "tools/common/compress/stream_filters.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "tools/common/compress/decode_ahead.h"
#include "tools/common/compress/decoder.h"
#include "tools/common/compress/encoder.h"
#include "tools/common/compress/stream_decoding.h"
#include "tools/common/compress/write_behind.h"
#include "unitio/stream_filter.h"
#include "unitio/sysio.h"

namespace twine {
namespace {

// The file read on the unit's own thread.
ssize_t read_plainly(void*, int fd, unsigned char* into, std::size_t n) {
  return read_available(fd, into, n);
}

// Decodes on the unit's own thread, as the unit reads.
class DecodingFilter final : public ReadFilter {
 public:
  explicit DecodingFilter(std::unique_ptr<StreamDecoding> d) : d_(std::move(d)) {}

  ssize_t read(int fd, char* into, std::size_t n) override {
    // The context is null because read_plainly ignores it.
    return d_->read(fd, into, n, read_plainly, nullptr);
  }
  bool damaged() const override { return d_->damaged(); }
  const std::string& reason() const override { return d_->reason(); }
  std::string_view method() const override { return compression_name(d_->method()); }
  std::size_t memory() const override { return d_->memory(); }
  std::int64_t file_bytes_read() const override { return d_->file_bytes_read(); }

 private:
  std::unique_ptr<StreamDecoding> d_;
};

// Common first step of both read makers. The n bytes at `first` have already been taken from the
// file, so they are copied into the decoding's buffer and decoded before anything more is read.
std::unique_ptr<StreamDecoding> decoding_of(const char* first, std::size_t n) {
  const Compression c = compression_of(reinterpret_cast<const unsigned char*>(first), n);
  if (c == Compression::none) return nullptr;
  std::unique_ptr<Decoder> d = Decoder::make(c);
  // A decoder the library cannot make leaves the file to be read as it is,
  // where it shows as damage of its first pair.
  if (d == nullptr) return nullptr;
  return std::unique_ptr<StreamDecoding>(
      new (std::nothrow) StreamDecoding(c, std::move(d), first, n));
}

std::unique_ptr<ReadFilter> decoding_filter(const char* first, std::size_t n) {
  std::unique_ptr<StreamDecoding> d = decoding_of(first, n);
  if (d == nullptr) return nullptr;
  return std::unique_ptr<ReadFilter>(new (std::nothrow) DecodingFilter(std::move(d)));
}

std::unique_ptr<ReadFilter> decoding_ahead_filter(const char* first, std::size_t n) {
  std::unique_ptr<StreamDecoding> d = decoding_of(first, n);
  if (d == nullptr) return nullptr;
  return decode_ahead_filter(std::move(d));
}

// Encodes and writes on the unit's own thread, as the unit writes.
class EncodingFilter final : public WriteFilter {
 public:
  // Must succeed before write or finish, which use encoder_ unchecked. The encoder gets `this` as
  // its sink context, so the filter has to stay at one address; moving the unique_ptr that owns it
  // is harmless.
  bool start(const CompressSpec& choice, int threads) {
    encoder_ = Encoder::make(choice, threads, sink, this);
    return encoder_ != nullptr;
  }

  bool write(int fd, const struct iovec* iov, int count) override {
    // Set before encoding, since sink is given no descriptor and takes it from here.
    fd_ = fd;
    for (int i = 0; i < count; ++i) {
      if (!encoder_->write(static_cast<const unsigned char*>(iov[i].iov_base), iov[i].iov_len)) {
        return fail();
      }
    }
    return true;
  }

  bool finish(int fd) override {
    fd_ = fd;
    // fail() returns false in every case, so this is false exactly when the encoder's finish
    // fails.
    return encoder_->finish() || fail();
  }

 private:
  static bool sink(void* context, const unsigned char* bytes, std::size_t n) {
    return write_bytes(static_cast<EncodingFilter*>(context)->fd_, bytes, n);
  }
  // A failure of the library itself has no errno of its own.
  bool fail() {
    // With an empty reason errno is left alone, so that the error of a failed write in sink
    // reaches the caller.
    if (!encoder_->reason().empty()) errno = EIO;
    return false;
  }

  std::unique_ptr<Encoder> encoder_;
  int fd_ = -1;
};

}  // namespace

void read_compressed(std::int32_t unit) { unit_filter_reads(unit, decoding_ahead_filter); }

void read_compressed_in_turn(std::int32_t unit) { unit_filter_reads(unit, decoding_filter); }

bool write_compressed(std::int32_t unit, const CompressSpec& choice, int threads) {
  std::unique_ptr<WriteFilter> filter = write_behind_filter(choice, threads);
  if (filter == nullptr) return false;
  unit_filter_writes(unit, std::move(filter));
  return true;
}

bool write_behind(std::int32_t unit) {
  std::unique_ptr<WriteFilter> filter = plain_behind_filter();
  if (filter == nullptr) return false;
  unit_filter_writes(unit, std::move(filter));
  return true;
}

bool write_compressed_in_turn(std::int32_t unit, const CompressSpec& choice, int threads) {
  auto filter = std::unique_ptr<EncodingFilter>(new (std::nothrow) EncodingFilter);
  // A filter that could not start is freed here by its unique_ptr.
  if (filter == nullptr || !filter->start(choice, threads)) return false;
  unit_filter_writes(unit, std::move(filter));
  return true;
}

int default_compress_threads() {
  // The library may return 0 when the count is unknown; that becomes 1. Unlike
  // OutputCompression::worker_threads, a single processor gives 1 here, not 0.
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace twine
