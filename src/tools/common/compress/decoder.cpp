/*
 * Turns compressed bytes into plain ones through one of three classes picked by Decoder::make,
 * each wrapping one library. A decode() call lends the caller's buffers to the library, moves the
 * caller's pointers past what was used and made, and maps the library's code to more, end or
 * damaged. Between calls each object keeps the library's stream and a flag. For gzip and zstd the
 * flag says whether the input stands inside a member or frame, which tells a whole input from a
 * cut one once at_end is given; for xz it says that the end was met.
 */
#include "tools/common/compress/decoder.h"

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <climits>
#include <new>

namespace twine {
namespace {

constexpr const char* kCut = "the compressed data end before the end of their frame";

// zlib's inflate on gzip members, one after another.
class GzipDecoder final : public Decoder {
 public:
  // A window of 15 bits, plus 16 to have zlib expect a gzip header and trailer. z_ must be zeroed
  // before this, since zlib reads its allocator and input fields here.
  GzipDecoder() { ok_ = inflateInit2(&z_, 15 + 16) == Z_OK; }
  ~GzipDecoder() override {
    if (ok_) inflateEnd(&z_);
  }
  bool ok() const { return ok_; }

  Status decode(const unsigned char*& in, const unsigned char* in_end, unsigned char*& out,
                unsigned char* out_end, bool at_end) override {
    for (;;) {
      // A clean end lies only between members, so empty input with at_end ends at once. Inside a
      // member the loop goes on without input, because inflate may still hold bytes that did not
      // fit the last buffer.
      if (in == in_end && !in_member_) return at_end ? Status::end : Status::more;
      if (out == out_end) return Status::more;
      // zlib counts in unsigned ints: a larger buffer is taken a piece at a time.
      z_.next_in = const_cast<unsigned char*>(in);
      z_.avail_in = static_cast<uInt>(std::min<std::size_t>(in_end - in, UINT_MAX));
      z_.next_out = out;
      z_.avail_out = static_cast<uInt>(std::min<std::size_t>(out_end - out, UINT_MAX));
      const int r = inflate(&z_, Z_NO_FLUSH);
      const bool moved = z_.next_in != in || z_.next_out != out;
      // Set before the Z_STREAM_END test, which clears it again: a single header byte taken is
      // enough to make a stop here a cut.
      if (z_.next_in != in) in_member_ = true;
      in = z_.next_in;
      out = z_.next_out;
      if (r == Z_STREAM_END) {
        // The next member, if any, starts afresh.
        inflateReset(&z_);
        in_member_ = false;
        continue;
      }
      if (r == Z_DATA_ERROR || r == Z_NEED_DICT) {
        return damaged(std::string("gzip: ") + (z_.msg != nullptr ? z_.msg : "bad data"));
      }
      if (r == Z_MEM_ERROR) return damaged("gzip: not enough memory");
      // No movement is no error by itself. There was room, as tested above, so with at_end and no
      // input left the member is cut.
      if (!moved) {
        if (at_end && in == in_end) return damaged(std::string("gzip: ") + kCut);
        return Status::more;
      }
    }
  }

  // A fixed figure, 48 * 1024 = 49152 bytes, not asked of zlib.
  std::size_t memory() const override { return std::size_t{48} << 10; }

 private:
  z_stream z_{};
  bool ok_ = false;
  bool in_member_ = false;  // bytes of a member were taken and its end not yet met
};

// liblzma's decoder of .xz streams, concatenated streams included.
class XzDecoder final : public Decoder {
 public:
  XzDecoder() {
    // With LZMA_CONCATENATED the library reports the end only under LZMA_FINISH, so decode() can
    // give end only once at_end is true.
    ok_ = lzma_stream_decoder(&s_, kXzMemoryLimit, LZMA_CONCATENATED) == LZMA_OK;
  }
  ~XzDecoder() override { lzma_end(&s_); }
  bool ok() const { return ok_; }

  Status decode(const unsigned char*& in, const unsigned char* in_end, unsigned char*& out,
                unsigned char* out_end, bool at_end) override {
    if (ended_) return Status::end;
    s_.next_in = in;
    s_.avail_in = static_cast<std::size_t>(in_end - in);
    s_.next_out = out;
    s_.avail_out = static_cast<std::size_t>(out_end - out);
    // After LZMA_FINISH liblzma accepts neither LZMA_RUN nor a changed amount of input: once
    // at_end was given, later calls must give it too, with just the bytes left over. A breach ends
    // in the default case below.
    const lzma_ret r = lzma_code(&s_, at_end ? LZMA_FINISH : LZMA_RUN);
    const bool moved = s_.next_in != in || s_.next_out != out;
    in = s_.next_in;
    out = s_.next_out;
    switch (r) {
      case LZMA_OK: return Status::more;
      case LZMA_STREAM_END: ended_ = true; return Status::end;
      // liblzma gives this on the second call in a row that moves nothing; the first gives
      // LZMA_OK. A cut stream can therefore answer more once before it is called damaged. A full
      // output buffer is no cut.
      case LZMA_BUF_ERROR:
        if (at_end && !moved && out != out_end) return damaged(std::string("xz: ") + kCut);
        return Status::more;
      // lzma_memusage() tells the need here. For one byte over 256 MiB, (268435457 + 1048575) >>
      // 20 = 257, where a plain shift would print 256.
      case LZMA_MEMLIMIT_ERROR:
        // Rounded up: a need just over the limit must not read as the limit.
        return damaged("xz: the stream needs " +
                       std::to_string((lzma_memusage(&s_) + (std::uint64_t{1} << 20) - 1) >> 20) +
                       " MiB to decode, more than the " + std::to_string(kXzMemoryLimit >> 20) +
                       " MiB allowed");
      case LZMA_FORMAT_ERROR: return damaged("xz: bytes that are no xz stream (file format not recognized)");
      case LZMA_DATA_ERROR: return damaged("xz: compressed data are corrupt");
      case LZMA_OPTIONS_ERROR: return damaged("xz: unsupported options");
      case LZMA_MEM_ERROR: return damaged("xz: not enough memory");
      default: return damaged("xz: decoding failed (code " + std::to_string(r) + ")");
    }
  }

  std::size_t memory() const override { return static_cast<std::size_t>(lzma_memusage(&s_)); }

 private:
  lzma_stream s_ = LZMA_STREAM_INIT;
  bool ok_ = false;
  bool ended_ = false;
};

// libzstd's streaming decoder, frame after frame.
class ZstdDecoder final : public Decoder {
 public:
  ZstdDecoder() : d_(ZSTD_createDStream()) {
    if (d_ != nullptr) {
      ZSTD_DCtx_setParameter(d_, ZSTD_d_windowLogMax, kZstdWindowLog);
    }
  }
  ~ZstdDecoder() override { ZSTD_freeDStream(d_); }
  bool ok() const { return d_ != nullptr; }

  Status decode(const unsigned char*& in, const unsigned char* in_end, unsigned char*& out,
                unsigned char* out_end, bool at_end) override {
    for (;;) {
      // Input used up does not mean done: with in_frame_ set another pass runs on no input, so
      // that the decoder can give out what it still holds.
      if (in == in_end && !in_frame_) return at_end ? Status::end : Status::more;
      if (out == out_end) return Status::more;
      ZSTD_inBuffer src{in, static_cast<std::size_t>(in_end - in), 0};
      ZSTD_outBuffer dst{out, static_cast<std::size_t>(out_end - out), 0};
      const std::size_t r = ZSTD_decompressStream(d_, &dst, &src);
      in += src.pos;
      out += dst.pos;
      if (ZSTD_isError(r)) {
        if (ZSTD_getErrorCode(r) == ZSTD_error_frameParameter_windowTooLarge) {
          return damaged("zstd: a frame asks for a window over the " +
                         std::to_string(kZstdWindowLimit >> 20) + " MiB allowed: " +
                         ZSTD_getErrorName(r));
        }
        return damaged(std::string("zstd: ") + ZSTD_getErrorName(r));
      }
      // 0: a frame ended and all it made was given out.
      in_frame_ = r != 0;
      // This pass had room to write and still moved nothing, so with no input left and none to
      // come the frame is cut.
      if (src.pos == 0 && dst.pos == 0) {
        if (at_end && in == in_end && in_frame_) return damaged(std::string("zstd: ") + kCut);
        if (in == in_end) return at_end && !in_frame_ ? Status::end : Status::more;
        return Status::more;
      }
    }
  }

  std::size_t memory() const override { return ZSTD_sizeof_DStream(d_); }

 private:
  ZSTD_DStream* d_;
  bool in_frame_ = false;
};

// A constructor cannot return a failure, so ok() is asked here. An object that is not ok is
// destroyed on return, which its destructor must stand: inflateEnd() is skipped then, while
// lzma_end() and ZSTD_freeDStream() accept a stream never set up.
template <class D>
std::unique_ptr<Decoder> made() {
  auto d = std::unique_ptr<D>(new (std::nothrow) D());
  if (d == nullptr || !d->ok()) return nullptr;
  return d;
}

}  // namespace

// none leaves the switch for nullptr, the same answer as a library that failed, so a caller has to
// tell the two apart beforehand.
std::unique_ptr<Decoder> Decoder::make(Compression c) {
  switch (c) {
    case Compression::gzip: return made<GzipDecoder>();
    case Compression::xz: return made<XzDecoder>();
    case Compression::zstd: return made<ZstdDecoder>();
    case Compression::none: break;
  }
  return nullptr;
}

}  // namespace twine
