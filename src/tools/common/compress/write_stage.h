// One stage of the filters that write behind their unit (write_behind.h).
#pragma once

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "unitio/sysio.h"

namespace twine {

// Bytes put in by one thread, handed two buffers at a time to a worker that
// takes each whole (`take`), and at the finish ends (`end`) after the last
// one. The first failure of either stops the taking: it is the failure of
// every put and of the finish from then on, with its errno. The worker is
// started with the first full buffer; where none can be had, the putting
// thread takes each buffer itself.
class WriteStage {
 public:
  using Take = bool (*)(void* context, const unsigned char* bytes, std::size_t n);
  using End = bool (*)(void* context);  // nullptr: nothing to end

  WriteStage(std::size_t size, Take take, End end, void* context)
      : size_(size), take_(take), end_(end), context_(context) {}
  ~WriteStage() {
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
  // Every buffer taken, the one being filled too, and the worker ended, so
  // that no thread of the stage is left should the process end now; false
  // as put(). Puts may follow.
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
  // True while nothing failed; else false with errno the failure's.
  bool told() const {
    int error = 0;
    if (!failed(error)) return true;
    errno = error;
    return false;
  }

 private:
  static void* body(void* self) {
    static_cast<WriteStage*>(self)->work();
    return nullptr;
  }
  void work();
  bool hand();
  bool room();          // a buffer with room to fill; false when none
  void take_filling();  // the buffer being filled, taken on this thread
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
  bool refused_ = false;  // the system would start no worker
  bool quit_ = false;     // the worker ends once it has taken every buffer
  pthread_t thread_{};
  int error_ = 0;
  std::atomic<bool> failed_{false};
};

}  // namespace twine
