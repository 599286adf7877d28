// New files that no run may leave behind: removed when the process exits
// before they are committed, and when it is killed by any signal that can
// be caught and would end it.
#pragma once

#include <csignal>
#include <string>

namespace twine {

// Installs, once, the removal at exit and on the signals that end a process
// by default (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ, SIGXCPU,
// SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR). A signal
// the caller chose to ignore stays ignored (nohup). The faults a program
// itself raises (SIGSEGV, SIGBUS, ...) are left to their default action and
// to the sanitizers that watch them.
void pending_install();

// Keeps `path` for removal, however many are kept; returns its slot, or -1
// when the path is too long to keep (or no memory is left for it).
int pending_add(const std::string& path);

// Keeps `path`, a file the run appends to, to be cut back to `size` bytes
// where the other files are removed: a run that fails or is killed takes
// its lines back. Returns its slot as pending_add() does.
int pending_cut_back(const std::string& path, long long size);

// Forgets the file of `slot` (-1: none), once it is committed or removed.
void pending_forget(int slot);

// The signals that pending_install() catches, for a program that holds them
// while it moves its new files into place.
sigset_t pending_signals();

}  // namespace twine
