// Threads that decode and encode beside a run's own thread. They take no
// signal: a signal that ends a run is handled on the run's thread, which
// removes the new files it made, so a worker never runs that handler in
// the middle of its own work. Every worker started here is asked to stop
// and is waited for when the process exits (a fatal report included), so
// that none is still reading or writing a file while the exit removes it.
#pragma once

#include <pthread.h>

namespace twine {

// Starts `body(context)` on a new thread with every signal blocked. False,
// nothing started, when the system refused a thread.
bool start_worker(pthread_t& thread, void* (*body)(void*), void* context);

// The processors this process may run on (at least 1).
int usable_processors();

// Calls `stop(context)` once when the process exits, before the handlers
// registered earlier run; `stop` returns once the workers it stands for
// have ended. Registered at most `kExitStops` times in all; false beyond.
inline constexpr int kExitStops = 8;
bool stop_at_exit(void (*stop)(void*), void* context);

}  // namespace twine
