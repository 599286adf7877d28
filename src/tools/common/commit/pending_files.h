// New files that no run may leave behind: removed when the process exits
// before they are committed, and when it is killed by any signal that can
// be caught and would end it.
#pragma once

#include <string>

namespace twine {

// Installs, once, the removal at exit and on the signals that end a process
// by default (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ, SIGXCPU,
// SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR). A signal
// the caller chose to ignore stays ignored (nohup). The faults a program
// itself raises (SIGSEGV, SIGBUS, ...) are left to their default action and
// to the sanitizers that watch them.
void pending_install();

// Keeps `path` for removal; returns its slot, or -1 when every slot is taken
// or the path is too long to keep.
int pending_add(const std::string& path);

// Forgets the file of `slot` (-1: none), once it is committed or removed.
void pending_forget(int slot);

}  // namespace twine
