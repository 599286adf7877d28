// Running a command on a pseudo-terminal and reading what reached it.
#pragma once

#include <string>
#include <vector>

#include "support/scratch.h"

namespace twine::test {

// A terminal: what a program wrote to it, and the screen it leaves.
struct Terminal {
  int status = -1;
  std::string bytes;                // everything written to the terminal
  std::vector<std::string> lines;   // the finished lines, as a screen shows them
  std::string last;                 // the line the cursor is on at the end
};

// Runs a bash script in `dir` with standard error (and standard output when
// `stdout_too`) on a new pseudo-terminal, `columns` wide when not 0, and
// reads what reaches it. $CHAIN starts twine-chain in the script (through
// the run prefix, see shell_command).
Terminal run_on_terminal(const std::string& script, const ScratchDir& dir, bool stdout_too,
                         unsigned short columns = 0);

}  // namespace twine::test
