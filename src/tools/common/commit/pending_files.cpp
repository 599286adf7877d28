#include "tools/common/commit/pending_files.h"

#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace twine {
namespace {

// The new files not yet committed. A run that ends through a fatal report
// exits without unwinding, and a signal handler can reach only static
// storage. A slot is in use while `used` is set; its path is written before
// and cleared after.
struct PendingSlot {
  volatile std::sig_atomic_t used = 0;
  char path[PATH_MAX] = {};
};
// The outputs, the temporaries of a merge in passes, and a new file for
// each value twine-split meets. Slots take memory only once written; a
// file beyond them is still removed at every end but a signal's.
constexpr int kSlots = 256;
PendingSlot pending[kSlots];

void remove_pending() {
  for (PendingSlot& slot : pending) {
    if (slot.used) ::unlink(slot.path);
  }
}

// Every signal whose default action ends the process and that a program may
// catch, other than the faults of its own code.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGPIPE, SIGXFSZ, SIGXCPU,
    SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR,
};

// Removes the new files, then dies of the signal as it would have (the
// handler was reset on entry), so that the caller sees the signal in the
// exit status.
extern "C" void on_ending_signal(int sig) {
  remove_pending();
  ::raise(sig);
}

}  // namespace

void pending_install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(remove_pending);
  struct sigaction sa {};
  sa.sa_handler = on_ending_signal;
  sa.sa_flags = SA_RESETHAND;
  // A second signal waits until the first has done its work.
  sigemptyset(&sa.sa_mask);
  for (int sig : kEndingSignals) sigaddset(&sa.sa_mask, sig);
  for (int sig : kEndingSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

int pending_add(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (pending[i].used) continue;
    std::memcpy(pending[i].path, path.c_str(), path.size() + 1);
    pending[i].used = 1;
    return i;
  }
  return -1;
}

void pending_forget(int slot) {
  if (slot >= 0 && slot < kSlots) pending[slot].used = 0;
}

}  // namespace twine
