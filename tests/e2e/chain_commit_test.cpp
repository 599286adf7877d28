// twine-chain replaces a named output only as the last step of a run that
// succeeded: a listing that cannot be written to its end, a file size limit,
// a signal, a failed close or a failed forcing to the disk all leave the
// output as it was and no new file; a new file that a killed run left is
// removed by the next run, unless a run in progress holds it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "support/scratch.h"

namespace twine::test {
namespace fs = std::filesystem;
namespace {

const std::string kChain = TWINE_CHAIN_EXE;
const std::string kOld = "the previous result";

// in1 and in2 of 20 pairs each, and the previous result in `out`.
void write_case(const ScratchDir& dir, const std::string& out = "out") {
  write_file(dir / "in1", pairs_of(20, 1));
  write_file(dir / "in2", pairs_of(20, 2));
  write_file(dir / out, kOld);
}

// The names in the folder that start with `start`.
std::vector<std::string> names_starting(const std::string& dir, const std::string& start) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(start)) names.push_back(name);
  }
  return names;
}

// Runs a script in which $CHAIN starts twine-chain (through the run prefix).
test::Run chain_shell(const std::string& script, const ScratchDir& dir) {
  return run_shell(script, dir.path(), {{"CHAIN", shell_command(kChain)}});
}

// The reader of the listing goes after three lines, while the counts of 40
// inputs (one empty file behind a path of 3 KB, named 40 times) are still
// more than the pipe holds: the run dies of SIGPIPE before its end.
TEST(ChainCommit, AListingPipeClosedAfterThreeLinesLeavesTheOutputAsItWas) {
  ScratchDir dir;
  write_case(dir);
  std::string deep = "d";
  for (int i = 0; i < 60; ++i) deep += "/" + std::string(48, 'd');
  fs::create_directories(dir / deep);
  write_file(dir / (deep + "/empty"), "");
  std::string empties;
  for (int i = 0; i < 40; ++i) empties += " " + deep + "/empty";
  const test::Run run = chain_shell(
      "$CHAIN -o out in1 in2" + empties + " | head -n 3 > head.out\n"
      "echo ${PIPESTATUS[0]}\n",
      dir);
  EXPECT_EQ(run.out, std::to_string(128 + SIGPIPE) + "\n") << run.err;
  EXPECT_TRUE(read_file(dir / "out") == kOld);
  EXPECT_EQ(names_starting(dir.path(), ".out"), std::vector<std::string>{});
  const std::string shown = read_file(dir / "head.out");
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 3);
}

// A listing file whose writes fail from a given line on (the counts, the
// END banner), or whose close fails after the banner: 38 naming the listing
// and the system's reason, and the output as it was.
TEST(ChainCommit, AListingThatFailsToItsEndLeavesTheOutputAsItWas) {
  struct Case {
    const char* what;
    std::string calls;
    int after;  // listing writes before the failure: the echo line, the first labels (one write)
  } cases[] = {
      {"the counts", "writev", 2},
      {"the END banner", "writev", 3},
      {"the close after the banner", "close", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_case(dir);
    const test::Run run = run_checked(TWINE_CHAIN_EXE, {"-o", "out", "-l", "lst", "in1", "in2"},
                                      dir.path(), fault_env(c.calls, "/lst", ENOSPC, c.after));
    EXPECT_EQ(run.status, 38);
    EXPECT_EQ(run.err, "twine-chain: lst (the listing): cannot write it: No space left on "
                       "device; make room on its disk and run again\n");
    EXPECT_TRUE(read_file(dir / "out") == kOld);
    EXPECT_EQ(names_starting(dir.path(), ".out"), std::vector<std::string>{});
  }
}

// Killed by any signal it can catch, a run removes its new file and dies of
// that signal; while it runs, its new file is locked.
TEST(ChainCommit, AKilledRunLeavesTheOutputAsItWasAndNoNewFile) {
  const std::pair<const char*, int> signals[] = {
      {"INT", SIGINT},   {"TERM", SIGTERM}, {"HUP", SIGHUP},   {"QUIT", SIGQUIT},
      {"PIPE", SIGPIPE}, {"XFSZ", SIGXFSZ}, {"USR1", SIGUSR1}, {"ALRM", SIGALRM},
      {"XCPU", SIGXCPU}, {"USR2", SIGUSR2}, {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF},
      {"IO", SIGPOLL}, {"PWR", SIGPWR},
  };
  for (const auto& [sig, number] : signals) {
    SCOPED_TRACE(sig);
    ScratchDir dir;
    write_case(dir);
    // in2 comes through a pipe whose writer gives its first pair, then
    // stalls: the run waits there, its new file made, until it is killed.
    write_file(dir / "head", pair(pair_label(1, "T", 1, 2)));
    const test::Run run = chain_shell(
        "set -m\n"
        "ulimit -c 0\n"
        "mkfifo p\n"
        "(cat head; exec sleep 20) > p 2>/dev/null &\n"
        "writer=$!\n"
        "$CHAIN -o out in1 p > lst &\n"
        "chain=$!\n"
        "for i in $(seq 200); do grep -q 'INPUT     2' lst 2>/dev/null && break; sleep 0.05; done\n"
        "ls -a | grep -c '^\\.out\\.twine-chain\\.'\n"
        "flock -n .out.twine-chain.* true && echo unlocked || echo locked\n"
        "kill -" + std::string(sig) + " $chain\n"
        "wait $chain\n"
        "echo status $?\n"
        "kill -- -$writer 2>/dev/null\n"
        "ls -a | grep -c '^\\.out\\.' || true\n",
        dir);
    EXPECT_EQ(run.out, "1\nlocked\nstatus " + std::to_string(128 + number) + "\n0\n") << run.err;
    EXPECT_TRUE(read_file(dir / "out") == kOld);
  }
}

// The output grows past the file size limit (ulimit -f sets RLIMIT_FSIZE
// in the child that runs it).
TEST(ChainCommit, AFileSizeLimitLeavesTheOutputAsItWas) {
  ScratchDir dir;
  write_case(dir);
  const test::Run run = chain_shell(
      "(ulimit -f 2; exec $CHAIN -o out -l lst in1 in2)\n"
      "echo status $?\n",
      dir);
  EXPECT_EQ(run.out, "status " + std::to_string(128 + SIGXFSZ) + "\n") << run.err;
  EXPECT_TRUE(read_file(dir / "out") == kOld);
  EXPECT_EQ(names_starting(dir.path(), ".out"), std::vector<std::string>{});
}

// The output, the file of dropped pairs and the summary are put in place
// together: a move that fails, or a signal that comes while they move, puts
// back those already moved, so that all three keep their old bytes and no
// hidden file is left.
TEST(ChainCommit, TheOutputsAreReplacedTogetherOrNotAtAll) {
  struct Case {
    const char* what;
    const char* fails;  // the name the failing move renames to
    bool signal;        // a signal comes at that move instead
    int status;
  } cases[] = {
      {"the output's move fails, after the others", "out", false, 38},
      {"the first move fails", "sum.json", false, 38},
      {"a signal during the moves", "out", true, 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_case(dir);
    write_file(dir / "in2", pairs_of(20, 1));  // every pair a duplicate: all dropped
    write_file(dir / "drop", "older dropped pairs");
    write_file(dir / "sum.json", "an older summary");
    const Files before = folder_files(dir.path());
    auto env = fault_env("rename", c.fails, EIO);
    if (c.signal) env["TWINE_FAULT_SIGNAL"] = std::to_string(SIGTERM);
    const test::Run run = run_checked(TWINE_CHAIN_EXE, {"-o", "out", "--dropped", "drop",
                                      "--summary", "sum.json", "-l", "/dev/null", "in1", "in2"},
                                      dir.path(), env);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (!c.signal) {
      EXPECT_TRUE(run.err.ends_with(": cannot move its new file into place: Input/output error; "
                                    "none of the 3 files was changed\n"))
          << run.err;
    }
    EXPECT_EQ(folder_files(dir.path()), before);
  }
}

// A hidden file left by a run killed with SIGKILL is removed, and said so,
// by the next run that writes the same output, whatever its kind: a new
// output, a summary's, the temporary files and logs of a merge in passes,
// twine-split's and twine-gen's new files. One that a run in progress holds,
// and one of another output, stay.
TEST(ChainCommit, ALeftoverNoRunHoldsIsRemovedAndReported) {
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::string> leftovers;  // removed, in the order reported
  } cases[] = {
      {"twine-chain in one pass",
       "$CHAIN -o out --summary sum.json in1 in2 >/dev/null",
       {".out.twine-chain.Ab12Cd", ".out.twine-chain-pass.Ab12Cd", ".out.twine-chain-log.Ab12Cd",
        ".sum.json.twine-chain.Ab12Cd"}},
      {"twine-chain in passes",
       "ulimit -n 20; exec \"$PLAIN_CHAIN\" -o out in1 in2 i3 i4 i5 i6 i7 i8 i9 i10 >/dev/null",
       {".out.twine-chain.Ab12Cd", ".out.twine-chain-pass.Ab12Cd", ".out.twine-chain-log.Ab12Cd"}},
      {"twine-split", "$SPLIT --by name -d . in1 >/dev/null", {".T.rec.twine-split.Ab12Cd"}},
      {"twine-gen", "$GEN -o out text", {".out.twine-gen.Ab12Cd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_case(dir);
    for (int k = 3; k <= 10; ++k) write_file(dir / ("i" + std::to_string(k)), pairs_of(1, k));
    write_file(dir / "text", "pair 1 @ 0 GRID 1 T 1 1 1 0 1\ndata 2\n7 8\n");
    for (const std::string& name : c.leftovers) write_file(dir / name, "left by a killed run");
    write_file(dir / ".out.twine-chain.Held01", "a run in progress");
    write_file(dir / ".other.twine-chain.Ab12Cd", "another output's");
    const int held = ::open((dir / ".out.twine-chain.Held01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // Through the run prefix, but under an open-file limit: a memory checker
    // keeps descriptors of its own.
    const test::Run run = run_shell(c.script, dir.path(),
                                    {{"CHAIN", shell_command(kChain)}, {"PLAIN_CHAIN", kChain},
                                     {"SPLIT", shell_command(TWINE_SPLIT_EXE)},
                                     {"GEN", shell_command(TWINE_GEN_EXE)}});
    ::close(held);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string program = std::string(c.what).substr(0, std::string(c.what).find(' '));
    for (const std::string& name : c.leftovers) {
      EXPECT_NE(run.err.find(program + ": ./" + name +
                             ": removed it: a new file that an earlier run did not finish\n"),
                std::string::npos)
          << run.err;
      EXPECT_FALSE(file_exists(dir / name)) << name;
    }
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'),
              static_cast<std::ptrdiff_t>(c.leftovers.size()))
        << run.err;
    EXPECT_EQ(read_file(dir / ".out.twine-chain.Held01"), "a run in progress");
    EXPECT_EQ(read_file(dir / ".other.twine-chain.Ab12Cd"), "another output's");
  }
}

// Names up to the longest a folder takes: the new file's name is cut to fit.
TEST(ChainCommit, AnOutputNameOf250CharactersIsReplaced) {
  ScratchDir dir;
  const std::string name(250, 'n');
  write_case(dir, name);
  ASSERT_EQ(run_checked(TWINE_CHAIN_EXE, {"-o", "plain", "in1", "in2"}, dir.path()).status, 0);
  const test::Run run = run_checked(TWINE_CHAIN_EXE, {"-o", name, "in1", "in2"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(read_file(dir / name) == read_file(dir / "plain"));
  EXPECT_EQ(names_starting(dir.path(), "."), std::vector<std::string>{});
}

// --sync writes the same bytes and forces them to the disk: a failing
// fsync of the new file fails the run (and is not called without --sync);
// one of the folder after the move is reported.
TEST(ChainCommit, SyncGivesTheSameBytesForcedToTheDisk) {
  ScratchDir dir;
  write_case(dir, "merged");
  ASSERT_EQ(run_checked(TWINE_CHAIN_EXE, {"-o", "plain", "in1", "in2"}, dir.path()).status, 0);
  const test::Run synced =
      run_checked(TWINE_CHAIN_EXE, {"--sync", "-o", "merged", "in1", "in2"}, dir.path());
  EXPECT_EQ(synced.status, 0) << synced.err;
  EXPECT_TRUE(read_file(dir / "merged") == read_file(dir / "plain"));

  write_file(dir / "merged", kOld);
  const auto file_fails = fault_env("fsync", "*merged*", EIO);
  const test::Run unsynced = run_checked(TWINE_CHAIN_EXE, {"-o", "merged", "in1", "in2"},
                                         dir.path(), file_fails);
  EXPECT_EQ(unsynced.status, 0) << unsynced.err;
  write_file(dir / "merged", kOld);
  const test::Run failed = run_checked(TWINE_CHAIN_EXE, {"--sync", "-o", "merged", "in1", "in2"},
                                       dir.path(), file_fails);
  EXPECT_EQ(failed.status, 38);
  EXPECT_EQ(failed.err, "twine-chain: merged (the output): cannot force its new file to the disk: "
                        "Input/output error; no file was changed\n");
  EXPECT_EQ(read_file(dir / "merged"), kOld);
  EXPECT_EQ(names_starting(dir.path(), ".merged"), std::vector<std::string>{});

  const std::string folder = fs::path(dir.path()).filename().string();
  const test::Run folder_failed = run_checked(
      TWINE_CHAIN_EXE, {"--sync", "-o", "merged", "in1", "in2"}, dir.path(),
      fault_env("fsync", "/" + folder, EIO));
  EXPECT_EQ(folder_failed.status, 38);
  // The output is put back as it was when its folder cannot be forced.
  EXPECT_EQ(folder_failed.err, "twine-chain: merged (the output): cannot force its folder to the "
                               "disk: Input/output error; no file was changed\n");
  EXPECT_EQ(read_file(dir / "merged"), kOld);
  EXPECT_EQ(names_starting(dir.path(), ".merged"), std::vector<std::string>{});
}

// Devices may take several outputs: with /dev/null for the output and the
// listing the run shows nothing and writes nothing (a dry run that tells
// only by its status); without -l it shows the counts alone.
TEST(ChainCommit, DevicesMayBeNamedForSeveralOutputs) {
  ScratchDir dir;
  write_case(dir);
  const Files before = folder_files(dir.path());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-o", "/dev/null", "-l", "/dev/null", "in1", "in2"},
           {"-o", "/dev/null", "--dropped", "/dev/null", "-l", "/dev/null", "in1", "in2"}}) {
    const test::Run run = run_checked(TWINE_CHAIN_EXE, args, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out + run.err, "");
  }
  const test::Run counts = run_checked(TWINE_CHAIN_EXE, {"-o", "/dev/null", "in1", "in2"},
                                       dir.path());
  EXPECT_EQ(counts.status, 0) << counts.err;
  EXPECT_NE(counts.out.find("FOR A MERGED TOTAL OF =        20"), std::string::npos) << counts.out;
  EXPECT_EQ(folder_files(dir.path()), before);
}

// Refusals and failures say what the system said and what to do.
TEST(ChainCommit, ReportsSayWhyAndWhatToDo) {
  ScratchDir dir;
  write_case(dir);
  // The output on the pipe that carries the listing.
  const test::Run piped = chain_shell("$CHAIN -o /dev/stdout in1 in2 | cat > got\n"
                                      "echo ${PIPESTATUS[0]}\n", dir);
  EXPECT_EQ(piped.out, "48\n");
  EXPECT_EQ(piped.err, "twine-chain: /dev/stdout (the output): will not use it: it is the same "
                       "pipe as standard output, which the run writes, where the listing goes; "
                       "name a listing file with -l\n");
  EXPECT_EQ(read_file(dir / "got"), "");

  // A full device: the system's reason after the report.
  const test::Run full = run_checked(TWINE_CHAIN_EXE, {"-o", "/dev/full", "-l", "lst", "in1",
                                     "in2"}, dir.path());
  EXPECT_EQ(full.status, 38);
  EXPECT_EQ(full.err, "twine-chain: /dev/full (the output): cannot write it: No space left on "
                      "device; make room on its disk and run again\n");
}

// An output the user may write in a folder the user may not: no new file
// can be made beside it, and the report says so, naming the folder.
TEST(ChainCommit, AnOutputInAFolderTheUserMayNotWriteIsRefusedNamingTheFolder) {
  ScratchDir dir;
  write_case(dir);
  fs::create_directory(dir / "ro");
  write_file(dir / "ro/out", kOld);
  fs::permissions(dir / "ro/out", fs::perms::all);
  open_to_everyone(dir.path());
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const test::Run run =
      run_checked(TWINE_CHAIN_EXE, {"-o", "ro/out", "in1", "in2"}, dir.path(), {}, As::nobody);
  EXPECT_EQ(run.status, 9);
  EXPECT_EQ(run.err, "twine-chain: ro/out (the output): cannot open it for writing: the new file "
                     "that replaces it is made in its folder ro, which this run may not write "
                     "(Permission denied); make the folder writable, or name a file in another "
                     "folder\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file(dir / "ro/out"), kOld);
  EXPECT_EQ(folder_files(dir / "ro").size(), 1u);
}

}  // namespace
}  // namespace twine::test
