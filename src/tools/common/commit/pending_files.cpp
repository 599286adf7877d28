#include "tools/common/commit/pending_files.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace twine {
namespace {

// The new files not yet committed. A run that ends through a fatal report
// exits without unwinding, and a signal handler can reach only memory that
// was there before the signal came: the slots come in chunks linked from a
// static head, each chunk made (outside any handler) before its first slot
// is used and never given back. A slot is in use while `used` is set; its
// path is written before and cleared after.
struct PendingSlot {
  volatile std::sig_atomic_t used = 0;
  long long cut = -1;  // -1: the file is removed; else cut back to this size
  char path[PATH_MAX] = {};
};
constexpr int kChunkSlots = 256;
struct Chunk {
  PendingSlot slots[kChunkSlots];
  std::atomic<Chunk*> next{nullptr};
};
Chunk first_chunk;

void remove_pending() {
  for (Chunk* c = &first_chunk; c != nullptr; c = c->next.load(std::memory_order_acquire)) {
    for (PendingSlot& slot : c->slots) {
      if (!slot.used) continue;
      if (slot.cut < 0) {
        ::unlink(slot.path);
      } else {
        ::truncate(slot.path, static_cast<off_t>(slot.cut));
      }
    }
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

PendingSlot* slot_at(int slot) {
  if (slot < 0) return nullptr;
  Chunk* c = &first_chunk;
  for (int n = slot / kChunkSlots; n > 0 && c != nullptr; --n) c = c->next.load();
  return c == nullptr ? nullptr : &c->slots[slot % kChunkSlots];
}

}  // namespace

sigset_t pending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndingSignals) sigaddset(&set, sig);
  return set;
}

void pending_install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(remove_pending);
  struct sigaction sa {};
  sa.sa_handler = on_ending_signal;
  sa.sa_flags = SA_RESETHAND;
  // A second signal waits until the first has done its work.
  sa.sa_mask = pending_signals();
  for (int sig : kEndingSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

int pending_add(const std::string& path) { return pending_cut_back(path, -1); }

int pending_cut_back(const std::string& path, long long size) {
  if (path.size() >= PATH_MAX) return -1;
  int base = 0;
  for (Chunk* c = &first_chunk;; base += kChunkSlots) {
    for (int i = 0; i < kChunkSlots; ++i) {
      PendingSlot& s = c->slots[i];
      if (s.used) continue;
      std::memcpy(s.path, path.c_str(), path.size() + 1);
      s.cut = size;
      s.used = 1;
      return base + i;
    }
    Chunk* next = c->next.load();
    if (next == nullptr) {
      next = new (std::nothrow) Chunk;
      if (next == nullptr) return -1;
      c->next.store(next, std::memory_order_release);
    }
    c = next;
  }
}

void pending_forget(int slot) {
  if (PendingSlot* s = slot_at(slot)) s->used = 0;
}

}  // namespace twine
