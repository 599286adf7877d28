// twine-chain's output path: pairs are gathered and handed to the system a
// block at a time, yet a run that fails still leaves every pair merged
// before the failure in an output written in place, as twine (which writes
// pair by pair) does.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace twine::test {
namespace {

// Two inputs of `steps` steps each, three names a step, the steps of in2
// between those of in1.
void write_inputs(const ScratchDir& dir, int steps) {
  std::string in1, in2;
  for (int s = 0; s < steps; ++s) {
    for (const char* name : {"T", "U", "P"}) {
      in1 += pair({.step = 2 * s, .name = name, .level = 1, .aux = 1});
      in2 += pair({.step = 2 * s + 1, .name = name, .level = 1, .aux = 2});
    }
  }
  write_file(dir / "in1", in1);
  write_file(dir / "in2", in2);
}

// Runs the built program (through the run prefix) with standard output on
// the file `out` and standard error a pipe whose reader has gone, so that
// the first report kills it with SIGPIPE. Returns the status (128 + the
// signal for a killed process).
int run_with_dead_stderr(const std::string& exe, const std::vector<std::string>& args,
                         const std::string& cwd, const std::string& out,
                         const std::map<std::string, std::string>& env) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  ::close(fds[0]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 2);
    ::close(fds[1]);
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(127);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<std::string> words = checked_command(exe);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  int wstatus = 0;
  if (pid < 0 || ::waitpid(pid, &wstatus, 0) != pid) return -1;
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// The output written in place (standard output, a file the shell opened),
// where a failed run's pairs can be seen: a named output is replaced only
// at success.
test::Run run_chain_to(const std::string& out, const std::string& args, const ScratchDir& dir,
                       const std::map<std::string, std::string>& env = {}) {
  return run_shell(shell_command(TWINE_CHAIN_EXE) + " -o - -l lst " + args + " >" + out,
                   dir.path(), env);
}

TEST(ChainOutput, ALabelThatStopsTheRunLeavesThePairsMergedBeforeIt) {
  ScratchDir dir;
  write_inputs(dir, 40);
  // A label with a packing density out of range in the middle of in2.
  std::string in2 = read_file(dir / "in2");
  const Label bad = {.step = 41, .name = "T", .level = 2, .aux = 2, .npack = 40};
  const std::size_t cut = in2.size() / 2 / pair({}).size() * pair({}).size();
  write_file(dir / "in2", in2.substr(0, cut) + label_record(bad) + record_words({1}) + in2.substr(cut));

  const test::Run twine = run_program(TWINE_EXE, {"in1", "in2", "twine.out"}, dir.path());
  ASSERT_EQ(twine.status, 134) << twine.err;
  const test::Run chain = run_chain_to("chain.out", "in1 in2", dir);
  EXPECT_EQ(chain.status, 134) << chain.err;
  const std::string expected = read_file(dir / "twine.out");
  ASSERT_GT(expected.size(), 0u);
  EXPECT_TRUE(read_file(dir / "chain.out") == expected)
      << "twine-chain left " << read_file(dir / "chain.out").size() << " bytes, twine "
      << expected.size();
}

TEST(ChainOutput, PairsMergedBeforeAFailedReadAreWrittenBeforeTheReport) {
  ScratchDir dir;
  // The second read call on in2 fails: the first took its first 128 KiB,
  // so the failure comes inside in2, while in1 still has pairs to give.
  write_inputs(dir, 600);
  const auto env = fault_env("read", "/in2", EIO, 1);
  const test::Run twine = run_program(TWINE_EXE, {"in1", "in2", "twine.out"}, dir.path(), env);
  ASSERT_EQ(twine.status, 39) << twine.err;
  const std::string expected = read_file(dir / "twine.out");
  ASSERT_GT(expected.size(), 0u);

  const test::Run chain = run_chain_to("chain.out", "in1 in2", dir, env);
  EXPECT_EQ(chain.status, 39) << chain.err;
  EXPECT_TRUE(read_file(dir / "chain.out") == expected);

  // Even when the report itself kills the run (standard error a pipe that
  // nobody reads), the pairs were handed over first.
  std::filesystem::remove(dir / "chain.out");
  EXPECT_EQ(run_with_dead_stderr(TWINE_CHAIN_EXE, {"-o", "-", "-l", "lst", "in1", "in2"},
                                 dir.path(), "chain.out", env),
            128 + SIGPIPE);
  EXPECT_TRUE(read_file(dir / "chain.out") == expected)
      << read_file(dir / "chain.out").size() << " bytes, expected " << expected.size();
}

// The line that stops a run (a bad label's, a damaged pair's warning) meets
// a listing pipe whose reader has gone after the first lines: the run dies
// of SIGPIPE on it, yet the pairs merged before reached the output first.
// The reader of the listing leaves once it has the three lines listed
// before in2 stalls; only then does in2 go on to the line that stops.
TEST(ChainOutput, PairsMergedBeforeAStopAreWrittenBeforeItsListingLine) {
  const Label bad_label = {.step = 41, .name = "T", .level = 2, .aux = 2, .npack = 40};
  const struct {
    const char* what;
    std::string stop;  // put in the middle of in2
    int status;        // of the run with a listing file
  } cases[] = {{"a bad packing density", label_record(bad_label) + record_words({1}), 134},
               {"a damaged pair", "not a record at all", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_inputs(dir, 40);
    const std::string in2 = read_file(dir / "in2");
    const std::size_t cut = in2.size() / 2 / pair({}).size() * pair({}).size();
    write_file(dir / "part1", in2.substr(0, cut));
    write_file(dir / "part2", c.stop + in2.substr(cut));
    write_file(dir / "in2", in2.substr(0, cut) + c.stop + in2.substr(cut));

    const test::Run whole = run_chain_to("whole.out", "in1 in2", dir);
    ASSERT_EQ(whole.status, c.status) << whole.err;
    const std::string expected = read_file(dir / "whole.out");
    ASSERT_GT(expected.size(), 0u);

    const test::Run cut_short = run_shell(
        "mkfifo lp p\n"
        "(head -n 3 lp > /dev/null; touch gone) &\n"
        "(cat part1; while [ ! -e gone ]; do sleep 0.02; done; cat part2) > p &\n"
        "$CHAIN -o - -l lp in1 p > chain.out",
        dir.path(), {{"CHAIN", shell_command(TWINE_CHAIN_EXE)}});
    EXPECT_EQ(cut_short.status, 128 + SIGPIPE) << cut_short.err;
    EXPECT_TRUE(read_file(dir / "chain.out") == expected)
        << read_file(dir / "chain.out").size() << " bytes, expected " << expected.size();
  }
}

}  // namespace
}  // namespace twine::test
