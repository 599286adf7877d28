// Runs a piece of code in a forked child whose standard output and standard
// error go to files, for code that ends the process (stop, abort, fatal
// report) or that must be seen writing to the standard streams.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>

#include "support/scratch.h"

namespace twine::test {

struct ChildRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // what went to standard output
  std::string err;  // what went to standard error
};

// Forks, points descriptors 1 and 2 of the child at files, and runs `body`
// there. A body that returns ends the child with status 200, so a routine
// that should not have returned shows up as that status.
template <class Body>
ChildRun run_in_child(Body&& body) {
  ScratchDir capture;
  const std::string out_path = capture / "stdout";
  const std::string err_path = capture / "stderr";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(201);
    ::close(out);
    ::close(err);
    body();
    ::_exit(200);
  }
  ChildRun run;
  int wstatus = 0;
  if (pid < 0 || ::waitpid(pid, &wstatus, 0) != pid) return run;
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

}  // namespace twine::test
