#include "tools/common/compress/write_behind.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <new>

#include "tools/common/compress/encoder.h"
#include "tools/common/compress/write_stage.h"
#include "tools/common/compress/worker_threads.h"
#include "unitio/gather.h"
#include "unitio/sysio.h"

namespace twine {
namespace {

// The writing worker of a compressed output writes each buffer in pieces
// of this. Written in pieces of 128 KiB or 1 MiB, a merge's compressed
// output took three times the system time in most rounds of the
// benchmark, all of it the system clearing new pages for the file's cache;
// in pieces of 32 KiB, at most a third more than in its quickest rounds.
// Most likely the system caches a file's pages in blocks as large as the
// write that makes them, up to the size it keeps ready on each processor
// (32 KiB), and takes a larger block whole from free memory, where a page
// that a virtual machine has handed back to its host is slow to come by.
// The merge does not wait for this worker, so its more calls cost little.
// A plain output's worker keeps to a gathering unit's block: it has four
// times the bytes to write, and in pieces of 32 KiB the merge waited for
// it (a third more time for big records).
constexpr std::size_t kCompressedWritePiece = std::size_t{32} << 10;

class BehindFilter;

// The filters of the process, to be stopped at exit: an intrusive list, so
// that a filter joins and leaves it without allocating.
struct Filters {
  std::mutex m;
  BehindFilter* first = nullptr;
  bool stop_registered = false;
};

Filters& filters() {
  static Filters* const f = new Filters;
  return *f;
}

// The unit's bytes go to the encoding stage; what the encoder makes of them
// goes, from the encoding worker, to the writing stage. Without an encoder
// the unit's bytes go to the writing stage as they are.
class BehindFilter final : public WriteFilter {
 public:
  // Each stage's buffers are made when first filled: the encoding stage of
  // a plain filter makes none.
  BehindFilter(std::size_t encode_buffer, std::size_t write_buffer, std::size_t write_piece)
      : write_piece_(write_piece),
        encoding_(encode_buffer, encode, end, this),
        writing_(write_buffer, write_out, nullptr, this) {}
  ~BehindFilter() override {
    stop();
    leave();
  }

  // choice.method none: a plain filter.
  bool start(const CompressSpec& choice, int threads);
  bool write(int fd, const struct iovec* iov, int count) override;
  bool finish(int fd) override;
  // A compressed stream would need a flush of its encoder, which changes
  // the stream: only a plain filter hands its bytes over before a report.
  bool hand_over(int fd) override {
    if (encoder_ != nullptr) return true;
    if (fd_ < 0) fd_ = fd;
    writing_.drain();
    return report();
  }

  // Both workers asked to stop, then waited for: the encoding one may be
  // waiting for room with the writer.
  void stop() {
    writing_.ask_stop();
    encoding_.ask_stop();
    encoding_.join();
    writing_.join();
  }

  BehindFilter* next = nullptr;

 private:
  static bool encode(void* self, const unsigned char* bytes, std::size_t n) {
    auto* f = static_cast<BehindFilter*>(self);
    return f->encoder_->write(bytes, n) || f->library_failed();
  }
  static bool end(void* self) {
    auto* f = static_cast<BehindFilter*>(self);
    return (f->encoder_->finish() || f->library_failed()) && f->writing_.finish();
  }
  // The encoder makes its bytes straight in the writing stage's buffer.
  static bool sink(void* self, const unsigned char* bytes, std::size_t n) {
    return static_cast<BehindFilter*>(self)->writing_.put(bytes, n);
  }
  static unsigned char* space(void* self, std::size_t& room) {
    return static_cast<BehindFilter*>(self)->writing_.space(room);
  }
  static bool write_out(void* self, const unsigned char* bytes, std::size_t n) {
    auto* f = static_cast<BehindFilter*>(self);
    const int fd = f->fd_;
    while (n > 0) {
      const std::size_t piece = std::min(n, f->write_piece_);
      if (!write_bytes(fd, bytes, piece)) return false;
      bytes += piece;
      n -= piece;
    }
    return true;
  }
  // A failure of the library itself has no errno of its own.
  bool library_failed() {
    if (!encoder_->reason().empty()) errno = EIO;
    return false;
  }
  bool report();
  void leave();

  // The stage the unit's bytes go to.
  WriteStage& first() { return encoder_ != nullptr ? encoding_ : writing_; }

  std::unique_ptr<Encoder> encoder_;  // the encoding worker's once it runs
  int fd_ = -1;
  const std::size_t write_piece_;
  WriteStage encoding_;
  WriteStage writing_;
};

bool BehindFilter::start(const CompressSpec& choice, int threads) {
  if (choice.method != Compression::none) {
    encoder_ = Encoder::make(choice, threads, sink, this, space);
    if (encoder_ == nullptr) return false;
  }
  Filters& f = filters();
  std::lock_guard<std::mutex> lock(f.m);
  if (!f.stop_registered) {
    f.stop_registered = stop_at_exit(
        [](void*) {
          // At exit: each filter's workers end once their current buffer is
          // done, and are waited for.
          std::lock_guard<std::mutex> all(filters().m);
          for (BehindFilter* b = filters().first; b != nullptr; b = b->next) b->stop();
        },
        nullptr);
  }
  // Without the stop at exit its stages must not start workers.
  if (!f.stop_registered) return false;
  next = f.first;
  f.first = this;
  return true;
}

void BehindFilter::leave() {
  Filters& f = filters();
  std::lock_guard<std::mutex> lock(f.m);
  for (BehindFilter** link = &f.first; *link != nullptr; link = &(*link)->next) {
    if (*link == this) {
      *link = next;
      return;
    }
  }
}

// After a failure: errno is the worker's reason; a pipe whose reader has
// gone raises SIGPIPE here, on the unit's thread, as its write would have,
// and a write past the limit on file size SIGXFSZ (the worker, whose
// signals are blocked, was refused with EFBIG).
bool BehindFilter::report() {
  int error = 0;
  if (!first().failed(error)) return true;
  if (error == EPIPE) ::raise(SIGPIPE);
  if (error == EFBIG) ::raise(SIGXFSZ);
  errno = error;
  return false;
}

bool BehindFilter::write(int fd, const struct iovec* iov, int count) {
  // Set before a worker starts, only read after.
  if (fd_ < 0) fd_ = fd;
  WriteStage& to = first();
  for (int i = 0; i < count; ++i) {
    if (!to.put(static_cast<const unsigned char*>(iov[i].iov_base), iov[i].iov_len)) {
      return report();
    }
  }
  return report();
}

bool BehindFilter::finish(int fd) {
  if (fd_ < 0) fd_ = fd;
  first().finish();
  return report();
}

}  // namespace

std::unique_ptr<WriteFilter> write_behind_filter(const CompressSpec& choice, int threads,
                                                 std::size_t buffer) {
  const std::size_t size = std::max<std::size_t>(buffer, 4);
  auto filter = std::unique_ptr<BehindFilter>(
      new (std::nothrow) BehindFilter(size, size / 4, kCompressedWritePiece));
  if (filter == nullptr || !filter->start(choice, threads)) return nullptr;
  return filter;
}

std::unique_ptr<WriteFilter> plain_behind_filter(std::size_t buffer) {
  const std::size_t size = std::max<std::size_t>(buffer, 1);
  auto filter =
      std::unique_ptr<BehindFilter>(new (std::nothrow) BehindFilter(0, size, kGatherBlock));
  if (filter == nullptr || !filter->start({Compression::none, 0}, 0)) return nullptr;
  return filter;
}

}  // namespace twine
