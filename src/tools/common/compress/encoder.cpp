/*
 * Compresses what write() is given and passes the result to the sink, with one class for each
 * library. In each of them write() and finish() share a run() loop: out() gives room, the library
 * fills it, give() hands over what was made, until the input is taken or the stream has ended. The
 * libraries hold data back between writes, so the stream is whole only after finish(), which comes
 * once, after the last write(). A false from the library's failure sets reason_; one from the sink
 * or the space leaves it alone.
 */
#include "tools/common/compress/encoder.h"

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <climits>
#include <new>
#include <vector>

namespace twine {
namespace {

class GzipEncoder final : public Encoder {
 public:
  GzipEncoder(int level, Sink sink, void* context, Space space) : Encoder(sink, context, space) {
    // Level 6 stands in for kDefaultLevel. The 16 added to the 15 window bits asks zlib for a gzip
    // header and trailer instead of its own.
    ok_ = deflateInit2(&z_, level == kDefaultLevel ? 6 : level, Z_DEFLATED, 15 + 16, 8,
                       Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~GzipEncoder() override {
    if (ok_) deflateEnd(&z_);
  }
  bool ok() const { return ok_; }

  bool write(const unsigned char* data, std::size_t n) override { return run(data, n, Z_NO_FLUSH); }
  bool finish() override { return run(nullptr, 0, Z_FINISH); }

 private:
  bool run(const unsigned char* data, std::size_t n, int flush) {
    for (;;) {
      // zlib counts in unsigned ints, so a larger write goes in parts: of 5368709120 bytes the
      // first pass offers 4294967295. The size is worked out afresh each pass, as deflate may take
      // less than it was offered.
      const std::size_t piece = std::min<std::size_t>(n, UINT_MAX);
      std::size_t room = 0;
      unsigned char* const to = out(room);
      if (to == nullptr) return false;
      room = std::min<std::size_t>(room, UINT_MAX);
      z_.next_in = const_cast<unsigned char*>(data);
      z_.avail_in = static_cast<uInt>(piece);
      z_.next_out = to;
      z_.avail_out = static_cast<uInt>(room);
      // The flush asked for goes only with the last of the input, since deflate takes no more once
      // told Z_FINISH. finish() has no input, so 0 == 0 passes it at once.
      const int r = deflate(&z_, piece == n ? flush : Z_NO_FLUSH);
      // Z_BUF_ERROR is let through: it means only that nothing could move, and the tests below
      // decide whether to go on.
      if (r == Z_STREAM_ERROR) return failed("gzip: the compressor failed");
      const std::size_t used = piece - z_.avail_in;
      data += used;
      n -= used;
      if (!give(to, room - z_.avail_out)) return false;
      if (flush == Z_FINISH && r == Z_STREAM_END) return true;
      // An output filled to its last byte may hide more waiting in zlib, so another pass is made
      // even with n at 0. Room left over shows that it had no more to give for now.
      if (flush != Z_FINISH && n == 0 && z_.avail_out != 0) return true;
    }
  }

  z_stream z_{};
  bool ok_ = false;
};

class XzEncoder final : public Encoder {
 public:
  XzEncoder(int level, int threads, Sink sink, void* context, Space space)
      : Encoder(sink, context, space) {
    const std::uint32_t preset = static_cast<std::uint32_t>(level == kDefaultLevel ? 6 : level);
    if (threads > 1) {
      // The zeroed fields matter: a block size of 0 lets liblzma choose one from the preset, and a
      // timeout of 0 makes lzma_code() wait for its workers. With 0 or 1 threads the plain encoder
      // below works on the calling thread.
      lzma_mt mt{};
      mt.threads = static_cast<std::uint32_t>(threads);
      mt.preset = preset;
      mt.check = LZMA_CHECK_CRC64;
      ok_ = lzma_stream_encoder_mt(&s_, &mt) == LZMA_OK;
    } else {
      ok_ = lzma_easy_encoder(&s_, preset, LZMA_CHECK_CRC64) == LZMA_OK;
    }
  }
  ~XzEncoder() override { lzma_end(&s_); }
  bool ok() const { return ok_; }

  bool write(const unsigned char* data, std::size_t n) override { return run(data, n, LZMA_RUN); }
  bool finish() override { return run(nullptr, 0, LZMA_FINISH); }

 private:
  bool run(const unsigned char* data, std::size_t n, lzma_action action) {
    // Set once, before the loop: lzma_code() moves next_in and avail_in itself, and only the
    // output room is new on each pass.
    s_.next_in = data;
    s_.avail_in = n;
    for (;;) {
      std::size_t room = 0;
      unsigned char* const to = out(room);
      if (to == nullptr) return false;
      s_.next_out = to;
      s_.avail_out = room;
      const lzma_ret r = lzma_code(&s_, action);
      if (r != LZMA_OK && r != LZMA_STREAM_END) {
        return failed("xz: the compressor failed (code " + std::to_string(r) + ")");
      }
      if (!give(to, room - s_.avail_out)) return false;
      if (r == LZMA_STREAM_END) return true;
      // LZMA_STREAM_END comes only under LZMA_FINISH, so a write stops here: all input taken, and
      // room to spare as the sign that no output is waiting.
      if (action == LZMA_RUN && s_.avail_in == 0 && s_.avail_out != 0) return true;
    }
  }

  lzma_stream s_ = LZMA_STREAM_INIT;
  bool ok_ = false;
};

// The input of each job of zstd's workers at the levels whose window is at
// most this (levels 1 to 7).
constexpr int kZstdJobSize = 2 << 20;
constexpr int kZstdSmallJobLevels = 7;

class ZstdEncoder final : public Encoder {
 public:
  ZstdEncoder(int level, int threads, Sink sink, void* context, Space space)
      : Encoder(sink, context, space), c_(ZSTD_createCCtx()) {
    // The parameters need a context; without one ok() is false and made() drops the object.
    if (c_ == nullptr) return;
    // This must come before the level is used: zstd has negative levels, so it would take -1 as a
    // real one, and the job size test below would compare the wrong number.
    if (level == kDefaultLevel) level = 3;
    ZSTD_CCtx_setParameter(c_, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(c_, ZSTD_c_checksumFlag, 1);
    // A library built without threads keeps to one: the output is the same.
    if (threads > 0) {
      // Even one worker compresses apart from the calling thread, whereas the xz encoder goes
      // multithreaded only from two.
      ZSTD_CCtx_setParameter(c_, ZSTD_c_nbWorkers, threads);
      // The library's own job size at the low levels (four windows, 8 MiB
      // at level 3) keeps buffers of it for each worker, fresh pages to
      // fault in on every processor; jobs of a window keep the workers
      // busy on a quarter of the memory, and compress as well. The larger
      // windows of the higher levels keep the library's jobs.
      if (level <= kZstdSmallJobLevels) ZSTD_CCtx_setParameter(c_, ZSTD_c_jobSize, kZstdJobSize);
    }
  }
  ~ZstdEncoder() override { ZSTD_freeCCtx(c_); }
  bool ok() const { return c_ != nullptr; }

  bool write(const unsigned char* data, std::size_t n) override {
    return run(data, n, ZSTD_e_continue);
  }
  bool finish() override { return run(nullptr, 0, ZSTD_e_end); }

 private:
  bool run(const unsigned char* data, std::size_t n, ZSTD_EndDirective mode) {
    // Kept outside the loop because in.pos adds up over the passes; the output buffer starts again
    // at 0 each time.
    ZSTD_inBuffer in{data, n, 0};
    for (;;) {
      std::size_t room = 0;
      unsigned char* const to = out(room);
      if (to == nullptr) return false;
      ZSTD_outBuffer made{to, room, 0};
      const std::size_t left = ZSTD_compressStream2(c_, &made, &in, mode);
      if (ZSTD_isError(left)) return failed(std::string("zstd: ") + ZSTD_getErrorName(left));
      if (!give(to, made.pos)) return false;
      // A write is done when its input is taken, even if compressed bytes stay inside zstd for a
      // later call. That test would stop finish() after one pass, as its 0 == 0 holds at once, so
      // the end waits for left to be 0: the frame closed and all of it given out.
      if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size) return true;
    }
  }

  ZSTD_CCtx* c_;
};

// Arguments go by value, being numbers and pointers. An encoder whose library setup failed is
// destroyed here, so the destructors must cope with one: deflateEnd() is skipped, and lzma_end()
// and ZSTD_freeCCtx() accept what was never set up.
template <class E, class... Args>
std::unique_ptr<Encoder> made(Args... args) {
  auto e = std::unique_ptr<E>(new (std::nothrow) E(args...));
  if (e == nullptr || !e->ok()) return nullptr;
  return e;
}

}  // namespace

// gzip is given no thread count and compresses on the calling thread whatever `threads` says.
std::unique_ptr<Encoder> Encoder::make(const CompressSpec& choice, int threads, Sink sink,
                                       void* context, Space space) {
  switch (choice.method) {
    case Compression::gzip: return made<GzipEncoder>(choice.level, sink, context, space);
    case Compression::xz: return made<XzEncoder>(choice.level, threads, sink, context, space);
    case Compression::zstd: return made<ZstdEncoder>(choice.level, threads, sink, context, space);
    case Compression::none: break;
  }
  return nullptr;
}

}  // namespace twine
