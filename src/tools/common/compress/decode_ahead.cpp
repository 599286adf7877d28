#include "tools/common/compress/decode_ahead.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "tools/common/compress/worker_threads.h"
#include "unitio/sysio.h"

namespace twine {
namespace {

std::size_t ahead_share = kAheadShare;

// How long a worker waiting for a pipe goes before it looks whether it is
// asked to stop.
constexpr int kPollMilliseconds = 20;

class AheadFilter;

// The workers and the filters waiting for one. One mutex guards the pool
// and the rings of every filter: it is taken once a block.
struct Pool {
  std::mutex m;
  std::condition_variable work;
  AheadFilter* first = nullptr;  // the filters waiting, in order
  AheadFilter* last = nullptr;
  std::size_t waiting = 0;
  std::size_t idle = 0;
  std::vector<pthread_t> threads;
  std::size_t cap = 0;
  std::atomic<bool> stopping{false};  // the process is exiting
  bool stop_registered = false;
};

// Made once and never given back: a worker may still use it while the
// process exits.
Pool& pool() {
  static Pool* const p = new Pool;
  return *p;
}

void* worker_body(void*);

// At exit: the workers end once their current block is made, and are
// waited for. Reads after this decode on the reading thread.
void stop_pool(void*) {
  Pool& p = pool();
  std::vector<pthread_t> threads;
  {
    std::lock_guard<std::mutex> lock(p.m);
    p.stopping = true;
    threads.swap(p.threads);
  }
  p.work.notify_all();
  for (pthread_t t : threads) pthread_join(t, nullptr);
}

// One result of a read of the decoding, as StreamDecoding::read gave it.
struct Block {
  ssize_t got = 0;
  int error = 0;          // errno of a failed read
  bool damaged = false;   // the read told damage (gave -1)
  std::int64_t file_bytes = 0;
  std::size_t memory = 0;  // the decoding's then
};

class AheadFilter final : public ReadFilter {
 public:
  explicit AheadFilter(std::unique_ptr<StreamDecoding> d) : decoding_(std::move(d)) {}
  ~AheadFilter() override;

  ssize_t read(int fd, char* into, std::size_t n) override;
  ssize_t read_lent(int fd, char* own, std::size_t n, char*& at) override;
  void begin(int fd, std::size_t n) override;

  bool damaged() const override { return damaged_; }
  const std::string& reason() const override { return reason_; }
  std::string_view method() const override { return compression_name(decoding_->method()); }
  std::size_t memory() const override { return memory_ + count_ * block_size_; }
  std::int64_t file_bytes_read() const override { return file_bytes_; }

  // Decodes blocks while the ring has room, or one block for a reading
  // thread that found no worker (`one`); pool().m not held. A worker stops
  // early once the process is exiting.
  void fill(bool one);

  AheadFilter* next_waiting = nullptr;
  bool queued = false;   // waiting for a worker
  bool running = false;  // a worker, or the reading thread, is decoding

 private:
  // At the first read: the ring's blocks, of the unit's read size.
  void start(int fd, std::size_t n);
  ssize_t take(char*& at, std::size_t n);
  bool schedule(std::unique_lock<std::mutex>& lock);
  void consume(const Block& b);
  static ssize_t file_read(void* context, int fd, unsigned char* into, std::size_t n);
  char* block_data(std::uint64_t k) { return blocks_.data() + (k % count_) * block_size_; }
  bool may_fill() const {
    return !stopping_ && !over_ && !paused_ && !broken_ && produced_ - consumed_ < count_;
  }

  std::unique_ptr<StreamDecoding> decoding_;  // the worker's while running
  bool abandoned_ = false;                    // likewise: a read given up on
  bool one_ = false;                          // likewise: fill(true)
  int fd_ = -1;
  bool regular_ = true;
  bool started_ = false;
  bool plain_ = false;  // no ring: decoded on the reading thread into its memory
  PageBuffer blocks_;
  std::size_t block_size_ = 0;
  std::size_t count_ = 0;

  // Guarded by pool().m.
  std::unique_ptr<Block[]> ring_;
  std::uint64_t produced_ = 0;
  std::uint64_t consumed_ = 0;  // given back by the unit; the next one is the unit's
  bool over_ = false;           // the end or damage made: nothing follows
  bool paused_ = false;         // a failed read made: the unit reads again first
  bool broken_ = false;         // a block left unmade at exit
  std::string worker_reason_;
  std::atomic<bool> stopping_{false};
  std::condition_variable ready_;

  // The reading thread's.
  bool holding_ = false;       // the block at consumed_ is lent, up to offset_
  std::size_t offset_ = 0;
  bool ended_ = false;
  bool damaged_ = false;
  std::string reason_;
  std::int64_t file_bytes_ = 0;
  std::size_t memory_ = 0;
};

AheadFilter::~AheadFilter() {
  Pool& p = pool();
  std::unique_lock<std::mutex> lock(p.m);
  if (queued) {
    AheadFilter** link = &p.first;
    AheadFilter* before = nullptr;
    while (*link != this) {
      before = *link;
      link = &(*link)->next_waiting;
    }
    *link = next_waiting;
    if (p.last == this) p.last = before;
    --p.waiting;
    queued = false;
  }
  stopping_ = true;
  ready_.wait(lock, [this] { return !running; });
}

void AheadFilter::start(int fd, std::size_t n) {
  started_ = true;
  fd_ = fd;
  struct stat st {};
  regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  block_size_ = n;
  count_ = n == 0 ? 0 : std::max<std::size_t>(2, ahead_share / n);
  if (n > 0) ring_.reset(new (std::nothrow) Block[count_]);
  plain_ = ring_ == nullptr || !blocks_.allocate(n * count_);
  if (plain_) count_ = 0;
}

ssize_t AheadFilter::file_read(void* context, int fd, unsigned char* into, std::size_t n) {
  auto* self = static_cast<AheadFilter*>(context);
  if (self->regular_) return read_available(fd, into, n);
  // A pipe may stay silent for ever: its worker must still stop when asked.
  // As read_available, an interrupted read or one that would wait is tried
  // again once the pipe has bytes.
  for (;;) {
    if (self->stopping_ || (pool().stopping && !self->one_)) {
      self->abandoned_ = true;
      errno = ECANCELED;
      return -1;
    }
    struct pollfd p = {fd, POLLIN, 0};
    const int r = ::poll(&p, 1, kPollMilliseconds);
    if (r < 0 && errno != EINTR) return -1;
    if (r <= 0) continue;
    const ssize_t got = ::read(fd, into, n);
    if (got >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) return got;
  }
}

void AheadFilter::fill(bool one) {
  Pool& p = pool();
  std::unique_lock<std::mutex> lock(p.m);
  one_ = one;
  for (bool first = true; may_fill() && (one ? first : !p.stopping); first = false) {
    const std::uint64_t k = produced_;
    lock.unlock();
    Block b;
    errno = 0;
    b.got = decoding_->read(fd_, block_data(k), block_size_, file_read, this);
    b.error = errno;
    b.damaged = decoding_->damaged();
    b.file_bytes = decoding_->file_bytes_read();
    b.memory = decoding_->memory();
    lock.lock();
    if (abandoned_) {
      // Given up half made: the decoding cannot go on.
      broken_ = true;
      break;
    }
    if (b.damaged && worker_reason_.empty()) worker_reason_ = decoding_->reason();
    ring_[k % count_] = b;
    ++produced_;
    over_ = b.got == 0 || b.damaged;
    paused_ = b.got < 0 && !b.damaged;
    ready_.notify_one();
  }
  running = false;
  ready_.notify_one();
}

// Puts the filter among those waiting for a worker, starting one when none
// is free and the pool may grow. False when no worker can be had.
bool AheadFilter::schedule(std::unique_lock<std::mutex>&) {
  Pool& p = pool();
  if (p.stopping) return false;
  if (p.waiting >= p.idle && p.threads.size() < p.cap) {
    pthread_t t;
    if (start_worker(t, worker_body, nullptr)) p.threads.push_back(t);
  }
  if (p.threads.empty()) return false;
  next_waiting = nullptr;
  if (p.last != nullptr) {
    p.last->next_waiting = this;
  } else {
    p.first = this;
  }
  p.last = this;
  ++p.waiting;
  queued = true;
  p.work.notify_one();
  return true;
}

void* worker_body(void*) {
  Pool& p = pool();
  std::unique_lock<std::mutex> lock(p.m);
  for (;;) {
    ++p.idle;
    p.work.wait(lock, [&p] { return p.stopping || p.first != nullptr; });
    --p.idle;
    if (p.stopping) return nullptr;
    AheadFilter* f = p.first;
    p.first = f->next_waiting;
    if (p.first == nullptr) p.last = nullptr;
    --p.waiting;
    f->queued = false;
    f->running = true;
    lock.unlock();
    f->fill(false);
    lock.lock();
  }
}

void AheadFilter::consume(const Block& b) {
  file_bytes_ = b.file_bytes;
  memory_ = b.memory;
  if (b.damaged && !damaged_) {
    damaged_ = true;
    reason_ = worker_reason_;
  }
  if (b.got == 0) ended_ = true;
  if (b.got < 0 && !b.damaged) errno = b.error;
}

// The next block, or what is left of the one lent: its bytes (at most n)
// at `at`, or the result that ended it.
ssize_t AheadFilter::take(char*& at, std::size_t n) {
  if (damaged_) return -1;
  if (ended_) return 0;
  Pool& p = pool();
  std::unique_lock<std::mutex> lock(p.m);
  if (holding_ && offset_ == static_cast<std::size_t>(ring_[consumed_ % count_].got)) {
    holding_ = false;
    offset_ = 0;
    ++consumed_;
  }
  while (produced_ == consumed_) {
    if (broken_) {
      errno = EIO;
      return -1;
    }
    if (!running && !queued && may_fill() && !schedule(lock)) {
      running = true;
      lock.unlock();
      fill(true);
      lock.lock();
      continue;
    }
    ready_.wait(lock);
  }
  const Block b = ring_[consumed_ % count_];
  if (b.got <= 0) {
    ++consumed_;
    // A failed read: the next read of the unit reads the file again.
    paused_ = false;
  } else if (!holding_) {
    holding_ = true;
    // Room again for a worker that stopped on a full ring.
    if (!running && !queued && may_fill()) schedule(lock);
  }
  lock.unlock();
  consume(b);
  if (b.got <= 0) return b.got;
  const std::size_t give = std::min(n, static_cast<std::size_t>(b.got) - offset_);
  at = block_data(consumed_) + offset_;
  offset_ += give;
  return static_cast<ssize_t>(give);
}

void AheadFilter::begin(int fd, std::size_t n) {
  if (!started_) start(fd, n);
  if (plain_) return;
  std::unique_lock<std::mutex> lock(pool().m);
  if (!running && !queued && may_fill()) schedule(lock);
}

ssize_t AheadFilter::read_lent(int fd, char* own, std::size_t n, char*& at) {
  at = own;
  if (!started_) start(fd, n);
  if (!plain_) return take(at, n);
  // Without a ring the unit's thread decodes into the unit's memory.
  const ssize_t got = decoding_->read(fd, own, n, file_read, this);
  const int error = errno;
  if (decoding_->damaged()) worker_reason_ = decoding_->reason();
  consume({got, error, decoding_->damaged(), decoding_->file_bytes_read(), decoding_->memory()});
  return got;
}

ssize_t AheadFilter::read(int fd, char* into, std::size_t n) {
  char* at = into;
  const ssize_t got = read_lent(fd, into, n, at);
  if (got > 0 && at != into) std::memcpy(into, at, static_cast<std::size_t>(got));
  return got;
}

}  // namespace

void set_decode_ahead_share(std::size_t bytes) { ahead_share = bytes; }

std::unique_ptr<ReadFilter> decode_ahead_filter(std::unique_ptr<StreamDecoding> decoding) {
  Pool& p = pool();
  {
    std::lock_guard<std::mutex> lock(p.m);
    if (!p.stop_registered) {
      p.stop_registered = true;
      p.cap = static_cast<std::size_t>(usable_processors());
      // Without the stop at exit no worker may start.
      if (!stop_at_exit(stop_pool, nullptr)) p.cap = 0;
    }
  }
  return std::unique_ptr<ReadFilter>(new (std::nothrow) AheadFilter(std::move(decoding)));
}

}  // namespace twine
