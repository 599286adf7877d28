#include "tools/common/compress/write_stage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/common/compress/worker_threads.h"

namespace twine {

void WriteStage::take(std::uint64_t k) {
  if (failed_.load(std::memory_order_acquire)) return;
  if (!take_(context_, buffer(k), length_[k % 2])) fail(errno);
}

void WriteStage::work() {
  std::unique_lock<std::mutex> lock(m_);
  for (;;) {
    work_.wait(lock, [this] { return stop_ || done_ < handed_ || finish_asked_ || quit_; });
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
    if (quit_) return;  // every buffer handed is taken
    lock.unlock();
    if (!failed_.load(std::memory_order_acquire) && end_ != nullptr && !end_(context_)) fail(errno);
    lock.lock();
    finished_ = true;
    freed_.notify_one();
    return;
  }
}

// The worker, once started, waits until a buffer is handed to it; only
// this thread starts and joins it.
bool WriteStage::hand() {
  if (!started_ && !refused_) {
    started_ = start_worker(thread_, body, this);
    refused_ = !started_;
  }
  if (!started_) {
    take_filling();
    std::lock_guard<std::mutex> lock(m_);
    return !failed_.load(std::memory_order_acquire) && !stop_;
  }
  std::unique_lock<std::mutex> lock(m_);
  length_[handed_ % 2] = fill_;
  fill_ = 0;
  ++handed_;
  work_.notify_one();
  freed_.wait(lock, [this] { return handed_ - done_ < 2 || stop_; });
  return !failed_.load(std::memory_order_acquire) && !stop_;
}

// Each buffer is made when first filled.
bool WriteStage::room() {
  if (fill_ == size_ && !hand()) return false;
  PageBuffer& b = buffers_[handed_ % 2];
  if (!b && !b.allocate(size_)) {
    fail(ENOMEM);
    return false;
  }
  return true;
}

unsigned char* WriteStage::space(std::size_t& room_left) {
  if (room()) {
    room_left = size_ - fill_;
    return buffer(handed_) + fill_;
  }
  // Without a failure the stage is being stopped.
  int error = 0;
  errno = failed(error) ? error : ECANCELED;
  return nullptr;
}

bool WriteStage::put(const unsigned char* bytes, std::size_t n) {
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
  return told() && n == 0;
}

// A running worker takes the last buffer and makes the end, and is waited
// for; without one, this thread does both (no worker is started for them).
// Either way no thread of the stage is left when the failure, if any, is
// told: that may end the process by a signal.
bool WriteStage::finish() {
  if (started_) {
    if (fill_ > 0) hand();
    std::unique_lock<std::mutex> lock(m_);
    finish_asked_ = true;
    work_.notify_one();
    freed_.wait(lock, [this] { return finished_ || stop_; });
    const bool finished = finished_;
    lock.unlock();
    if (finished) join();
  } else {
    take_filling();
    if (!failed_.load(std::memory_order_acquire) && end_ != nullptr && !end_(context_)) {
      fail(errno);
    }
  }
  return told();
}

void WriteStage::take_filling() {
  if (fill_ == 0) return;
  length_[handed_ % 2] = fill_;
  fill_ = 0;
  take(handed_);
  ++handed_;
  ++done_;
}

// The worker takes what it was handed and ends; the buffer being filled is
// taken here. The next full buffer starts a worker again.
bool WriteStage::drain() {
  if (started_) {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    work_.notify_one();
    join();
    quit_ = false;  // the worker has ended
  }
  take_filling();
  return told();
}

void WriteStage::ask_stop() {
  {
    std::lock_guard<std::mutex> lock(m_);
    stop_ = true;
  }
  work_.notify_one();
  freed_.notify_one();
}

void WriteStage::join() {
  if (!started_) return;
  pthread_join(thread_, nullptr);
  started_ = false;
}

}  // namespace twine
