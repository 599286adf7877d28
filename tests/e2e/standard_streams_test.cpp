// The standard streams as a caller may hand them over: closed (no data file
// may then take descriptor 0, 1 or 2), or non-blocking pipes that are full
// or empty when the program starts (it waits for them instead of failing).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/listing_text.h"

namespace twine::test {
namespace {

const std::string kA = pairs_of(2, 1);
const std::string kB = pairs_of(1, 2);
const std::string kListing = echo_out("(a,b,c)") + first_label(1, "T", 1, 1) +
                             first_label(1, "T", 1, 2) + counts(2, 1, 2, 0) + kEndBanner;
// The text twine-dump gives of kA.
const std::string kDumpA =
    "# file a\n"
    "pair      1 @          0  GRID         1  T            1     3     2     1     1\n"
    "data 12\n"
    "        1011        1012        1013        1014        1015        1016\n"
    "        1017        1018        1019        1020        1021        1022\n"
    "pair      2 @        128  GRID         2  T            1     3     2     1     1\n"
    "data 12\n"
    "        2011        2012        2013        2014        2015        2016\n"
    "        2017        2018        2019        2020        2021        2022\n";

TEST(StandardStreams, ClosedOnesGetNoDataFile) {
  struct Case {
    std::string script;  // run in a folder holding a, b and text (kA's dump)
    int status;
    std::string out;
    Files files;  // the folder afterwards, besides a, b and text
  } cases[] = {
      {"\"$MERGE\" a b c >&-", 0, "", {{"c", kA}}},
      {"\"$MERGE\" a b c 2>&-", 0, kListing, {{"c", kA}}},
      {"\"$MERGE\" a b c <&- >&- 2>&-", 0, "", {{"c", kA}}},
      // The report of a failed write goes nowhere, and nowhere else.
      {"\"$MERGE\" a b /dev/full 2>&-", 38,
       echo_out("(a,b,/dev/full)") + first_label(1, "T", 1, 1) + first_label(1, "T", 1, 2), {}},
      {"\"$CHAIN\" -o c a b <&- >&- 2>&-", 0, "", {{"c", kA}}},
      {"\"$DUMP\" a >&-", 0, "", {}},
      {"\"$DUMP\" --check a missing <&- 2>&-", 29, "a: 2 pairs in merge order\n", {}},
      {"\"$GEN\" -o c text <&- >&- 2>&-", 0, "", {{"c", kA}}},
      {"\"$GEN\" <text >&-", 0, "", {}},
      {"\"$GEN\" -o c <&-", 0, "", {{"c", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ScratchDir dir;
    write_file(dir / "a", kA);
    write_file(dir / "b", kB);
    write_file(dir / "text", kDumpA);

    // The program itself, not through a run prefix: a memory checker would
    // take the closed descriptor for its own log and hand it on.
    const test::Run run = run_shell(
        c.script, dir.path(),
        {{"MERGE", TWINE_EXE}, {"CHAIN", TWINE_CHAIN_EXE}, {"DUMP", TWINE_DUMP_EXE},
         {"GEN", TWINE_GEN_EXE}});

    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out, c.out);
    Files expected = c.files;
    expected["a"] = kA;
    expected["b"] = kB;
    expected["text"] = kDumpA;
    EXPECT_EQ(folder_files(dir.path()), expected);
  }
}

// Starts `words` in `cwd` with descriptors 0, 1 and 2 as given (-1: left
// as the test's own). Returns the process id.
pid_t start(const std::vector<std::string>& words, const std::string& cwd, int in, int out,
            int err) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::signal(SIGPIPE, SIG_DFL);
  if ((in >= 0 && ::dup2(in, 0) < 0) || (out >= 0 && ::dup2(out, 1) < 0) ||
      (err >= 0 && ::dup2(err, 2) < 0) || ::chdir(cwd.c_str()) != 0) {
    ::_exit(126);
  }
  std::vector<std::string> copies(words);
  std::vector<char*> argv;
  for (auto& w : copies) argv.push_back(w.data());
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

int wait_status(pid_t pid) {
  int wstatus = 0;
  if (::waitpid(pid, &wstatus, 0) != pid) return -1;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// Runs `words` with standard output on a non-blocking pipe that is already
// full when it starts and is drained only a while later. Returns the status
// and what the program wrote after the filler.
test::Run run_into_full_pipe(const std::vector<std::string>& words, const std::string& cwd) {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return {};
  // The flag belongs to the writing end's open file, which the program
  // inherits: its writes find the pipe full.
  ::fcntl(p[1], F_SETFL, ::fcntl(p[1], F_GETFL) | O_NONBLOCK);
  const std::string chunk(4096, '#');
  std::size_t filled = 0;
  for (;;) {
    const ssize_t put = ::write(p[1], chunk.data(), chunk.size());
    if (put <= 0) break;
    filled += static_cast<std::size_t>(put);
  }
  ScratchDir capture;
  const int err = ::open((capture / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t pid = start(words, cwd, -1, p[1], err);
  ::close(p[1]);
  ::close(err);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string drained;
  char buf[4096];
  for (ssize_t got; (got = ::read(p[0], buf, sizeof buf)) > 0;) {
    drained.append(buf, static_cast<std::size_t>(got));
  }
  ::close(p[0]);
  test::Run run;
  run.status = wait_status(pid);
  run.err = read_file(capture / "err");
  EXPECT_EQ(drained.substr(0, filled), std::string(filled, '#'));
  run.out = drained.size() > filled ? drained.substr(filled) : "";
  return run;
}

// A program that waits for ever fails the test instead of hanging it.
class Deadline {
 public:
  Deadline() { ::alarm(120); }
  ~Deadline() { ::alarm(0); }
};

TEST(StandardStreams, AFullNonBlockingOutputIsWaitedFor) {
  const Deadline deadline;
  ScratchDir dir;
  write_file(dir / "a", kA);
  write_file(dir / "b", kB);
  std::vector<std::string> twine = twine_command();
  for (const char* arg : {"a", "b", "c"}) twine.emplace_back(arg);

  const test::Run merged = run_into_full_pipe(twine, dir.path());
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_EQ(merged.err, "");
  EXPECT_EQ(merged.out, kListing);
  EXPECT_EQ(read_file(dir / "c"), kA);

  std::vector<std::string> dump = checked_command(TWINE_DUMP_EXE);
  dump.emplace_back("a");
  const test::Run dumped = run_into_full_pipe(dump, dir.path());
  EXPECT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_EQ(dumped.err, "");
  EXPECT_EQ(dumped.out, kDumpA);
}

TEST(StandardStreams, AnEmptyNonBlockingInputIsWaitedFor) {
  const Deadline deadline;
  ScratchDir dir;
  // A program that gave up early shows as a failed write, not as the end of
  // the test program.
  struct IgnorePipeSignal {
    IgnorePipeSignal() : old(::signal(SIGPIPE, SIG_IGN)) {}
    ~IgnorePipeSignal() { ::signal(SIGPIPE, old); }
    sighandler_t old;
  } ignore;
  int p[2];
  ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
  ::fcntl(p[0], F_SETFL, ::fcntl(p[0], F_GETFL) | O_NONBLOCK);
  std::vector<std::string> gen = checked_command(TWINE_GEN_EXE);
  gen.insert(gen.end(), {"-o", "c"});
  const pid_t pid = start(gen, dir.path(), p[0], -1, -1);
  ::close(p[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // In two pieces, the first ending inside a line.
  const std::size_t half = kDumpA.size() / 2 + 3;
  ASSERT_EQ(::write(p[1], kDumpA.data(), half), static_cast<ssize_t>(half));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::size_t rest = kDumpA.size() - half;
  ASSERT_EQ(::write(p[1], kDumpA.data() + half, rest), static_cast<ssize_t>(rest));
  ::close(p[1]);
  EXPECT_EQ(wait_status(pid), 0);
  EXPECT_EQ(read_file(dir / "c"), kA);
}

}  // namespace
}  // namespace twine::test
