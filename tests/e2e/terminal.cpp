/*
 * Gives a child bash a pseudo-terminal, gathers the raw bytes it writes there and turns them into
 * screen lines. The bytes are replayed only after the child has been waited for, so a line split
 * between two reads is still whole. A status of -1 means the terminal could not be set up and
 * nothing ran.
 */
#include "e2e/terminal.h"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace twine::test {
namespace {

// Replays terminal output: a carriage return goes back to the start of the
// line, text overwrites, a newline finishes the line.
void replay(Terminal& t) {
  std::string line;
  std::size_t col = 0;
  for (char ch : t.bytes) {
    if (ch == '\r') {
      col = 0;
    } else if (ch == '\n') {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      // Trailing blanks are already cut, so "ab\r  \n" gives an empty line.
      t.lines.push_back(line);
      line.clear();
      col = 0;
    } else {
      // col never exceeds line.size(), so "abc\rX" gives "Xbc" and a write at the end adds one
      // character.
      if (col < line.size()) line[col] = ch;
      else line.push_back(ch);
      ++col;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  t.last = line;
}

}  // namespace

Terminal run_on_terminal(const std::string& script, const ScratchDir& dir, bool stdout_too,
                         unsigned short columns) {
  Terminal t;
  int master = -1, slave = -1;
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return t;
  struct termios mode {};
  ::tcgetattr(slave, &mode);
  cfmakeraw(&mode);  // the bytes as written, no newline translation
  ::tcsetattr(slave, TCSANOW, &mode);
  if (columns != 0) {
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = columns;
    if (::ioctl(master, TIOCSWINSZ, &size) != 0) return t;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    ::setsid();
    ::dup2(slave, 2);
    if (stdout_too) ::dup2(slave, 1);
    ::close(slave);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    ::setenv("CHAIN", shell_command(TWINE_CHAIN_EXE).c_str(), 1);
    ::execl("/bin/bash", "bash", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(slave);
  char chunk[4096];
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    // The 30 seconds limit each silence, not the whole run.
    if (::poll(&p, 1, 30000) <= 0) break;
    const ssize_t got = ::read(master, chunk, sizeof chunk);
    if (got <= 0) break;  // EIO once the last writer has gone
    t.bytes.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(master);
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  // Death by signal 9 gives 137, as a shell reports it.
  t.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  replay(t);
  return t;
}

}  // namespace twine::test
