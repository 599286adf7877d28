#include "tools/common/compress/stream_filters.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "tools/common/compress/decoder.h"
#include "tools/common/compress/encoder.h"
#include "unitio/stream_filter.h"
#include "unitio/sysio.h"

namespace twine {
namespace {

// The compressed bytes read from the file at a time.
constexpr std::size_t kCompressedRead = std::size_t{128} << 10;

class DecodingFilter final : public ReadFilter {
 public:
  DecodingFilter(Compression c, std::unique_ptr<Decoder> d, const char* first, std::size_t n)
      : method_(c), decoder_(std::move(d)), in_(std::max(kCompressedRead, n)) {
    std::copy_n(first, n, in_.begin());
    in_len_ = n;
    file_bytes_ = static_cast<std::int64_t>(n);
  }

  ssize_t read(int fd, char* into, std::size_t n) override {
    if (found_) return tell_damage();
    auto* out = reinterpret_cast<unsigned char*>(into);
    unsigned char* const end = out + n;
    for (int idle = 0; idle < 2;) {
      if (in_pos_ == in_len_ && !at_end_) {
        const ssize_t got = read_available(fd, reinterpret_cast<char*>(in_.data()), in_.size());
        if (got < 0) return -1;
        in_pos_ = 0;
        in_len_ = static_cast<std::size_t>(got);
        at_end_ = got == 0;
        file_bytes_ += got;
      }
      const unsigned char* p = in_.data() + in_pos_;
      const unsigned char* before = p;
      unsigned char* made = out;
      const Decoder::Status s = decoder_->decode(p, in_.data() + in_len_, out, end, at_end_);
      in_pos_ = static_cast<std::size_t>(p - in_.data());
      if (s == Decoder::Status::damaged) {
        found_ = true;
        reason_ = decoder_->reason();
        // The bytes decoded before the damage are the file's; the next
        // read tells the damage. Until then the file is not damaged for
        // its reader: records that break in those bytes break first.
        if (out != reinterpret_cast<unsigned char*>(into)) break;
        return tell_damage();
      }
      if (out == end || s == Decoder::Status::end) break;
      // Nothing taken and nothing made, with input to give: the decoder
      // waits for room it has, which only a stream it cannot read does.
      idle = p == before && out == made && in_pos_ < in_len_ ? idle + 1 : 0;
    }
    if (found_ && out == reinterpret_cast<unsigned char*>(into)) return tell_damage();
    return static_cast<ssize_t>(out - reinterpret_cast<unsigned char*>(into));
  }

  bool damaged() const override { return damaged_; }
  const std::string& reason() const override { return reason_; }
  std::string_view method() const override { return compression_name(method_); }
  std::size_t memory() const override { return decoder_->memory() + in_.size(); }
  std::int64_t file_bytes_read() const override { return file_bytes_; }

 private:
  ssize_t tell_damage() {
    damaged_ = true;
    return -1;
  }

  Compression method_;
  std::unique_ptr<Decoder> decoder_;
  std::vector<unsigned char> in_;
  std::size_t in_pos_ = 0;
  std::size_t in_len_ = 0;
  bool at_end_ = false;
  bool found_ = false;    // the decoder found damage
  bool damaged_ = false;  // and a read has told it
  std::string reason_;
  std::int64_t file_bytes_ = 0;
};

std::unique_ptr<ReadFilter> decoding_filter(const char* first, std::size_t n) {
  const Compression c = compression_of(reinterpret_cast<const unsigned char*>(first), n);
  if (c == Compression::none) return nullptr;
  std::unique_ptr<Decoder> d = Decoder::make(c);
  // A decoder the library cannot make leaves the file to be read as it is,
  // where it shows as damage of its first pair.
  if (d == nullptr) return nullptr;
  return std::unique_ptr<ReadFilter>(new (std::nothrow) DecodingFilter(c, std::move(d), first, n));
}

class EncodingFilter final : public WriteFilter {
 public:
  bool start(const CompressSpec& spec, int threads) {
    encoder_ = Encoder::make(spec, threads, sink, this);
    return encoder_ != nullptr;
  }

  bool write(int fd, const struct iovec* iov, int count) override {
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
    return encoder_->finish() || fail();
  }

 private:
  static bool sink(void* context, const unsigned char* bytes, std::size_t n) {
    return write_bytes(static_cast<EncodingFilter*>(context)->fd_, bytes, n);
  }
  // A failure of the library itself has no errno of its own.
  bool fail() {
    if (!encoder_->reason().empty()) errno = EIO;
    return false;
  }

  std::unique_ptr<Encoder> encoder_;
  int fd_ = -1;
};

}  // namespace

void read_compressed(std::int32_t unit) { unit_filter_reads(unit, decoding_filter); }

bool write_compressed(std::int32_t unit, const CompressSpec& spec, int threads) {
  auto filter = std::unique_ptr<EncodingFilter>(new (std::nothrow) EncodingFilter);
  if (filter == nullptr || !filter->start(spec, threads)) return false;
  unit_filter_writes(unit, std::move(filter));
  return true;
}

int default_compress_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace twine
