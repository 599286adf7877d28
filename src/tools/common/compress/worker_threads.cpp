#include "tools/common/compress/worker_threads.h"

#include <sched.h>

#include <csignal>
#include <cstdlib>
#include <mutex>

namespace twine {
namespace {

struct ExitStop {
  void (*stop)(void*) = nullptr;
  void* context = nullptr;
};

std::mutex exit_stops_mutex;
ExitStop exit_stops[kExitStops];
int exit_stop_count = 0;

// Last registered, first stopped: a later stop may stand for workers that
// feed an earlier one.
void run_exit_stops() {
  for (int k = exit_stop_count - 1; k >= 0; --k) exit_stops[k].stop(exit_stops[k].context);
}

}  // namespace

bool start_worker(pthread_t& thread, void* (*body)(void*), void* context) {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  // A thread starts with the mask of the thread that makes it.
  if (pthread_sigmask(SIG_SETMASK, &all, &before) != 0) return false;
  const bool started = pthread_create(&thread, nullptr, body, context) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

int usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int n = CPU_COUNT(&set);
  return n > 0 ? n : 1;
}

bool stop_at_exit(void (*stop)(void*), void* context) {
  std::lock_guard<std::mutex> lock(exit_stops_mutex);
  if (exit_stop_count == kExitStops) return false;
  // One handler at exit, registered with the first stop.
  if (exit_stop_count == 0 && std::atexit(run_exit_stops) != 0) return false;
  exit_stops[exit_stop_count++] = {stop, context};
  return true;
}

}  // namespace twine
