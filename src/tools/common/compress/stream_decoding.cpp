#include "tools/common/compress/stream_decoding.h"

#include <algorithm>

namespace twine {

StreamDecoding::StreamDecoding(Compression c, std::unique_ptr<Decoder> d, const char* first,
                               std::size_t n)
    : method_(c),
      decoder_(std::move(d)),
      in_size_(std::max(kCompressedRead, n)),
      in_(std::make_unique_for_overwrite<unsigned char[]>(in_size_)) {
  std::copy_n(first, n, in_.get());
  in_len_ = n;
  file_bytes_ = static_cast<std::int64_t>(n);
}

ssize_t StreamDecoding::read(int fd, char* into, std::size_t n, FileRead file_read,
                             void* context) {
  if (found_) return tell_damage();
  auto* out = reinterpret_cast<unsigned char*>(into);
  unsigned char* const end = out + n;
  for (int idle = 0; idle < 2;) {
    if (in_pos_ == in_len_ && !at_end_) {
      const ssize_t got = file_read(context, fd, in_.get(), in_size_);
      if (got < 0) return -1;
      in_pos_ = 0;
      in_len_ = static_cast<std::size_t>(got);
      at_end_ = got == 0;
      file_bytes_ += got;
    }
    const unsigned char* p = in_.get() + in_pos_;
    const unsigned char* before = p;
    unsigned char* made = out;
    const Decoder::Status s = decoder_->decode(p, in_.get() + in_len_, out, end, at_end_);
    in_pos_ = static_cast<std::size_t>(p - in_.get());
    if (s == Decoder::Status::damaged) {
      found_ = true;
      reason_ = decoder_->reason();
      // The bytes decoded before the damage are the file's; the next read
      // tells the damage. Until then the file is not damaged for its
      // reader: records that break in those bytes break first.
      if (out != reinterpret_cast<unsigned char*>(into)) break;
      return tell_damage();
    }
    if (out == end || s == Decoder::Status::end) break;
    // Nothing taken and nothing made, with input to give: the decoder waits
    // for room it has, which only a stream it cannot read does.
    idle = p == before && out == made && in_pos_ < in_len_ ? idle + 1 : 0;
  }
  if (found_ && out == reinterpret_cast<unsigned char*>(into)) return tell_damage();
  return static_cast<ssize_t>(out - reinterpret_cast<unsigned char*>(into));
}

}  // namespace twine
