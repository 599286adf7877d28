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
#include "tools/common/compress/worker_threads.h"
#include "unitio/gather.h"
#include "unitio/sysio.h"

namespace twine {
namespace {

// Bytes put in by one thread, handed two buffers at a time to a worker that
// takes each whole (`take`), and at the finish ends (`end`) after the last
// one. The first failure of either stops the taking: it is the failure of
// every put and of the finish from then on, with its errno. The worker is
// started with the first full buffer; where none can be had, the putting
// thread takes each buffer itself.
class Stage {
 public:
  using Take = bool (*)(void* context, const unsigned char* bytes, std::size_t n);
  using End = bool (*)(void* context);  // nullptr: nothing to end

  Stage(std::size_t size, Take take, End end, void* context)
      : size_(size), take_(take), end_(end), context_(context) {}
  ~Stage() {
    ask_stop();
    join();
  }

  // False once anything failed, errno set. Bytes made in space() are
  // counted where they lie.
  bool put(const unsigned char* bytes, std::size_t n);
  // The free part of the buffer being filled, at least a byte, its size in
  // `room`; a full buffer is handed first. nullptr, errno set, once
  // anything failed.
  unsigned char* space(std::size_t& room);
  // The last buffer handed, the end made, all waited for; false as put().
  bool finish();
  // The buffer being filled handed and every buffer taken, waited for;
  // false as put(). Puts may follow.
  bool drain();

  // Asks the worker to stop after its current buffer, dropping the others;
  // join() waits for it.
  void ask_stop();
  void join();

  bool failed(int& error) const {
    if (!failed_.load(std::memory_order_acquire)) return false;
    // Written before failed_ was set.
    error = error_;
    return true;
  }

 private:
  static void* body(void* self) {
    static_cast<Stage*>(self)->work();
    return nullptr;
  }
  void work();
  bool hand();
  bool room();  // a buffer with room to fill; false when none
  void take(std::uint64_t k);
  void fail(int error) {
    if (failed_.load(std::memory_order_acquire)) return;
    error_ = error != 0 ? error : EIO;
    failed_.store(true, std::memory_order_release);
  }
  unsigned char* buffer(std::uint64_t k) {
    return reinterpret_cast<unsigned char*>(buffers_[k % 2].data());
  }

  const std::size_t size_;
  const Take take_;
  const End end_;
  void* const context_;
  PageBuffer buffers_[2];
  std::size_t fill_ = 0;  // bytes in buffer handed_ % 2, being filled

  std::mutex m_;
  std::condition_variable work_;   // the worker waits here
  std::condition_variable freed_;  // the putting thread waits here
  std::size_t length_[2] = {0, 0};
  std::uint64_t handed_ = 0;
  std::uint64_t done_ = 0;
  bool finish_asked_ = false;
  bool finished_ = false;
  bool stop_ = false;
  bool started_ = false;  // a worker was started and not yet joined
  pthread_t thread_{};
  int error_ = 0;
  std::atomic<bool> failed_{false};
};

void Stage::take(std::uint64_t k) {
  if (failed_.load(std::memory_order_acquire)) return;
  if (!take_(context_, buffer(k), length_[k % 2])) fail(errno);
}

void Stage::work() {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || done_ < handed_ || finish_asked_; });
    if (stop_) return;
    if (done_ < handed_) {
      const std::uint64_t k = done_;
      lock.unlock();
      take(k);
      lock.lock();
      ++done_;
      freed_.notify_one();
      continue;
    }
    lock.unlock();
    if (!failed_.load(std::memory_order_acquire) && end_ != nullptr && !end_(context_)) fail(errno);
    lock.lock();
    finished_ = true;
    freed_.notify_one();
    return;
  }
}

bool Stage::hand() {
  std::unique_lock<std::mutex> lock(m_);
  length_[handed_ % 2] = fill_;
  fill_ = 0;
  if (handed_ == 0) started_ = start_worker(thread_, body, this);
  if (!started_) {
    const std::uint64_t k = handed_++;
    lock.unlock();
    take(k);
    lock.lock();
    ++done_;
  } else {
    ++handed_;
    work_.notify_one();
    freed_.wait(lock, [this] { return handed_ - done_ < 2 || stop_; });
  }
  return !failed_.load(std::memory_order_acquire) && !stop_;
}

// Each buffer is made when first filled.
bool Stage::room() {
  if (fill_ == size_ && !hand()) return false;
  PageBuffer& b = buffers_[handed_ % 2];
  if (!b && !b.allocate(size_)) {
    fail(ENOMEM);
    return false;
  }
  return true;
}

unsigned char* Stage::space(std::size_t& room_left) {
  if (room()) {
    room_left = size_ - fill_;
    return buffer(handed_) + fill_;
  }
  // Without a failure the stage is being stopped.
  int error = 0;
  errno = failed(error) ? error : ECANCELED;
  return nullptr;
}

bool Stage::put(const unsigned char* bytes, std::size_t n) {
  if (n > 0 && n <= size_ - fill_ && buffers_[handed_ % 2] && bytes == buffer(handed_) + fill_) {
    fill_ += n;
    n = 0;
  }
  while (n > 0) {
    if (!room()) break;
    const std::size_t piece = std::min(n, size_ - fill_);
    std::memcpy(buffer(handed_) + fill_, bytes, piece);
    fill_ += piece;
    bytes += piece;
    n -= piece;
  }
  int error = 0;
  if (!failed(error)) return n == 0;
  errno = error;
  return false;
}

bool Stage::finish() {
  if (fill_ > 0) hand();
  if (started_) {
    std::unique_lock<std::mutex> lock(m_);
    finish_asked_ = true;
    work_.notify_one();
    freed_.wait(lock, [this] { return finished_ || stop_; });
  } else if (!failed_.load(std::memory_order_acquire) && end_ != nullptr && !end_(context_)) {
    fail(errno);
  }
  int error = 0;
  if (!failed(error)) return true;
  errno = error;
  return false;
}

bool Stage::drain() {
  if (fill_ > 0) hand();
  if (started_) {
    std::unique_lock<std::mutex> lock(m_);
    freed_.wait(lock, [this] { return done_ == handed_ || stop_; });
  }
  int error = 0;
  if (!failed(error)) return true;
  errno = error;
  return false;
}

void Stage::ask_stop() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  work_.notify_one();
  freed_.notify_one();
}

void Stage::join() {
  if (!started_) return;
  pthread_join(thread_, nullptr);
  started_ = false;
}

// The writing worker of a compressed output writes each buffer in pieces
// of this. The system
// caches a file's pages in blocks as large as the write that makes them,
// up to a size it keeps ready on each processor (32 KiB); a larger block
// is taken from its free memory whole, where a page that has gone back to
// the host of a virtual machine is slow to come by. Written in pieces of
// 128 KiB or 1 MiB, a merge's compressed output took three times the
// system time in most rounds of the benchmark; in pieces of 32 KiB, at
// most a third more than in its quickest rounds. The merge does not wait
// for this worker, so its more calls cost no elapsed time. A plain output's
// worker keeps to a gathering unit's block: it has four times the bytes
// to write, and in pieces of 32 KiB the merge waited for it (a third more
// time for big records).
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
  Stage& first() { return encoder_ != nullptr ? encoding_ : writing_; }

  std::unique_ptr<Encoder> encoder_;  // the encoding worker's once it runs
  int fd_ = -1;
  const std::size_t write_piece_;
  Stage encoding_;
  Stage writing_;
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
  Stage& to = first();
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
