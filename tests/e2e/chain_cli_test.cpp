// twine-chain as an everyday command: its output replaced only at success
// (failed and killed runs leave it as it was), standard input and output
// as files, every dropped pair kept, and its progress on a terminal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "e2e/terminal.h"
#include "support/scratch.h"

namespace twine::test {
namespace fs = std::filesystem;
namespace {

const std::string kChain = TWINE_CHAIN_EXE;

// in1 holds steps 1 to 3 of T; in2 step 2 of T again (a duplicate, dropped)
// and steps 1, 3 and 5 of U; in3 one pair of P at step 2.
struct DropCase {
  std::string in1, in2, in3;
  std::string merged;   // what OUT must hold
  std::string dropped;  // what --dropped must hold, in the order dropped
};

DropCase drop_case() {
  auto p = [](int step, const char* name, int aux) { return pair(pair_label(step, name, 1, aux)); };
  DropCase c;
  c.in1 = p(1, "T", 1) + p(2, "T", 1) + p(3, "T", 1);
  c.in2 = p(1, "U", 2) + p(2, "T", 2) + p(3, "U", 2) + p(5, "U", 2);
  c.in3 = p(2, "P", 3);
  // Stage 1 (in1 with in2): step 1 U (B's name first), T; step 2 T from in1,
  // in2's copy dropped; step 3 U then T; step 5 U. Stage 2 (with in3):
  // 1 U, 1 T, then at step 2 in3's P first (no name of step 2 begun), then
  // the rest, all above in3's floor (2, P, 1).
  c.merged = p(1, "U", 2) + p(1, "T", 1) + p(2, "P", 3) + p(2, "T", 1) + p(3, "U", 2) +
             p(3, "T", 1) + p(5, "U", 2);
  c.dropped = p(2, "T", 2);
  return c;
}

void write_drop_case(const ScratchDir& dir, const DropCase& c) {
  write_file(dir / "in1", c.in1);
  write_file(dir / "in2", c.in2);
  write_file(dir / "in3", c.in3);
}

std::string counts_line(int input, int read, int merged, int dropped, const std::string& file) {
  return " INPUT" + right(input, 6) + " RECORDS READ =" + right(read, 10) + ", MERGED =" +
         right(merged, 10) + ", DROPPED =" + right(dropped, 10) + "  " + file + "\n";
}

// Runs a script in which $CHAIN starts twine-chain (through the run prefix).
test::Run chain_shell(const std::string& script, const ScratchDir& dir) {
  return run_shell(script, dir.path(), {{"CHAIN", shell_command(kChain)}});
}

TEST(ChainCli, DroppedPairsAreCountedAndKeptInTheOrderDropped) {
  ScratchDir dir;
  const DropCase c = drop_case();
  write_drop_case(dir, c);
  const test::Run run =
      run_checked(TWINE_CHAIN_EXE, {"-o", "out", "--dropped", "gone", "in1", "in2", "in3"},
                  dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(read_file(dir / "out") == c.merged);
  EXPECT_TRUE(read_file(dir / "gone") == c.dropped);
  EXPECT_NE(run.out.find(counts_line(1, 3, 3, 0, "in1") + counts_line(2, 4, 3, 1, "in2") +
                         counts_line(3, 1, 1, 0, "in3")),
            std::string::npos)
      << run.out;

  // Without the option the counts are the same and no file is made.
  const test::Run plain = run_checked(TWINE_CHAIN_EXE, {"-o", "out2", "in1", "in2", "in3"}, dir.path());
  EXPECT_NE(plain.out.find(counts_line(2, 4, 3, 1, "in2")), std::string::npos) << plain.out;
  EXPECT_TRUE(read_file(dir / "out2") == c.merged);
}

TEST(ChainCli, PairsBelowAnEndedInputsFloorAreDroppedToo) {
  ScratchDir dir;
  auto p = [](int step, const char* name, int aux) { return pair(pair_label(step, name, 1, aux)); };
  // in2 ends at step 4; in1's pairs of steps 2 and 3 come after its end
  // and lie below its floor.
  write_file(dir / "in1", p(5, "T", 1) + p(2, "T", 1) + p(3, "T", 1) + p(6, "T", 1));
  write_file(dir / "in2", p(4, "T", 2));
  const test::Run run =
      run_checked(TWINE_CHAIN_EXE, {"-o", "out", "--dropped", "gone", "in1", "in2"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(read_file(dir / "out") == p(4, "T", 2) + p(5, "T", 1) + p(6, "T", 1));
  EXPECT_TRUE(read_file(dir / "gone") == p(2, "T", 1) + p(3, "T", 1));
  EXPECT_NE(run.out.find(counts_line(1, 4, 2, 2, "in1")), std::string::npos) << run.out;
}

// A run that fails leaves the output and the file of dropped pairs exactly
// as they were, and no new file beside them.
TEST(ChainCli, AFailedRunLeavesTheOutputsAsTheyWere) {
  ScratchDir dir;
  const DropCase c = drop_case();
  write_drop_case(dir, c);
  // A label with a packing density out of range at the end of in3.
  Label bad = pair_label(9, "T", 1, 3);
  bad.npack = 40;
  write_file(dir / "in3", c.in3 + label_record(bad) + record_words({1}));
  write_file(dir / "out", "the previous result");
  write_file(dir / "gone", "the previous drops");
  const Files before = folder_files(dir.path());
  const test::Run run =
      run_checked(TWINE_CHAIN_EXE, {"-o", "out", "--dropped", "gone", "in1", "in2", "in3"},
                  dir.path());
  EXPECT_EQ(run.status, 134);
  EXPECT_EQ(folder_files(dir.path()), before);
}

TEST(ChainCli, TheReplacedOutputKeepsItsModeAndALinksTargetIsReplaced) {
  ScratchDir dir;
  const DropCase c = drop_case();
  write_drop_case(dir, c);
  fs::create_directory(dir / "data");
  write_file(dir / "data/real", "old");
  ::chmod((dir / "data/real").c_str(), 0640);
  fs::create_symlink("data/real", dir / "link");
  const test::Run run = run_checked(TWINE_CHAIN_EXE, {"-o", "link", "in1", "in2", "in3"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
  EXPECT_TRUE(read_file(dir / "data/real") == c.merged);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "data/real").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(folder_files(dir / "data").size(), 1u);

  // A new output gets the mode of any new file: 0666 less the umask.
  const test::Run fresh =
      chain_shell("umask 027; $CHAIN -o new in1 in2 in3 >/dev/null", dir);
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  ASSERT_EQ(::stat((dir / "new").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// An existing output the user may not write is not replaced, though its
// folder would let a new file take its name.
TEST(ChainCli, AnOutputTheUserMayNotWriteIsRefused) {
  ScratchDir dir;
  const DropCase c = drop_case();
  write_drop_case(dir, c);
  write_file(dir / "out", "the previous result");
  ::chmod((dir / "out").c_str(), 0444);
  open_to_everyone(dir.path());
  const Files before = folder_files(dir.path());
  const test::Run run =
      run_checked(TWINE_CHAIN_EXE, {"-o", "out", "in1", "in2"}, dir.path(), {}, As::nobody);
  EXPECT_EQ(run.status, 47);
  EXPECT_EQ(run.err, "twine-chain: out (the output): cannot write it: it may be read but not "
                     "written; make it writable, or name another file\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(folder_files(dir.path()), before);
}

TEST(ChainCli, StandardInputAndOutputAsFiles) {
  ScratchDir dir;
  const DropCase c = drop_case();
  write_drop_case(dir, c);
  // - as an input reads standard input; -o - writes standard output, and
  // the listing goes to standard error.
  const test::Run run = chain_shell("$CHAIN -o - in1 - in3 < in2 > out 2> lst", dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(read_file(dir / "out") == c.merged);
  const std::string listing = read_file(dir / "lst");
  EXPECT_EQ(listing.rfind("0** " + kChain + "(-o,-,in1,-,in3)\n", 0), 0u) << listing;
  EXPECT_NE(listing.find(counts_line(2, 4, 3, 1, "-")), std::string::npos) << listing;

  // Through pipes both ways, with the listing in a file.
  const test::Run piped = chain_shell("cat in2 | $CHAIN -o - -l lst2 in1 - in3 | cat > out2", dir);
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(read_file(dir / "out2") == c.merged);
}

TEST(ChainCli, RefusalsOfStandardStreamsAndOfFilesThatMeet) {
  ScratchDir dir;
  const DropCase c = drop_case();
  write_drop_case(dir, c);
  write_file(dir / "old", "the previous result");
  fs::create_symlink("old", dir / "old-link");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"-o", "out", "-", "in1", "-"}, 2,
       "twine-chain: standard input (-) named as more than one input (try --help)\n"},
      {{"-o", "old", "-l", "old", "in1", "in2"}, 48,
       "twine-chain: old (the listing): will not use it: it is the same file as the output old; "
       "name another file\n"},
      {{"-o", "old", "-l", "old-link", "in1", "in2"}, 48,
       "twine-chain: old-link (the listing): will not use it: it is the same file as the output "
       "old; name another file\n"},
      {{"-o", "new", "-l", "./new", "in1", "in2"}, 48,
       "twine-chain: ./new (the listing): will not use it: it is the same file as the output "
       "new; name another file\n"},
      {{"-o", "old", "--dropped", "old-link", "in1", "in2"}, 48,
       "twine-chain: old-link (the file of dropped pairs): will not use it: it is the same file "
       "as the output old; name another file\n"},
      {{"-o", "old", "--dropped", "in2", "in1", "in2"}, 48,
       "twine-chain: in2 (the file of dropped pairs): will not use it: it is the same file as "
       "in2 (input 2), which the run reads; name another file\n"},
  };
  for (const Case& k : cases) {
    std::string line;
    for (const std::string& a : k.args) line += " " + a;
    SCOPED_TRACE(line);
    const Files before = folder_files(dir.path());
    const test::Run run = run_checked(TWINE_CHAIN_EXE, k.args, dir.path());
    EXPECT_EQ(run.status, k.status);
    EXPECT_EQ(run.err, k.err);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(folder_files(dir.path()), before);
  }
}

// Inputs large enough for many updates: 8 inputs taking turns a step at a
// time, 4000 pairs each.
void write_turns(const ScratchDir& dir) {
  for (int k = 1; k <= 8; ++k) {
    std::string bytes;
    for (int s = 0; s < 400; ++s) {
      for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}) {
        bytes += pair(pair_label(k + 8 * s, name, 1, k));
      }
    }
    write_file(dir / ("in" + std::to_string(k)), bytes);
  }
  // in9: in8 cut short in its last pair, for a read warning near the end.
  const std::string in8 = read_file(dir / "in8");
  write_file(dir / "in9", in8.substr(0, in8.size() - 5));
}

TEST(ChainCli, ProgressOnATerminalIsClearedBeforeEveryOtherLineAndAtTheEnd) {
  ScratchDir dir;
  write_turns(dir);
  // With --progress the line shows from the start; the listing goes to the
  // same terminal (standard error, as the data take standard output).
  // in9 is damaged at its end: its warning comes while the line is shown.
  const Terminal t = run_on_terminal(
      "$CHAIN --progress --allow-damaged -o - in1 in2 in3 in4 in5 in6 in7 in9 > out", dir, false);
  ASSERT_EQ(t.status, 0) << t.bytes;
  EXPECT_NE(t.bytes.find("twine-chain: "), std::string::npos);
  EXPECT_NE(t.bytes.find("% of 4.1 MB read, "), std::string::npos) << t.bytes;
  EXPECT_NE(t.bytes.find(" pairs written, "), std::string::npos) << t.bytes;
  EXPECT_NE(t.bytes.find(" left"), std::string::npos) << t.bytes;
  // What the screen shows: the listing lines and nothing of the progress.
  ASSERT_GE(t.lines.size(), 12u);
  EXPECT_NE(std::find(t.lines.begin(), t.lines.end(), "WARNING: ERROR OCCURRED DURING READ"),
            t.lines.end());
  EXPECT_EQ(t.lines.front().rfind("0** ", 0), 0u) << t.lines.front();
  for (const std::string& line : t.lines) EXPECT_EQ(line.find("pairs written"), std::string::npos) << line;
  EXPECT_EQ(t.lines.back().rfind("0--------  END  TWINE-CH", 0), 0u);
  EXPECT_EQ(t.last, "");
}

TEST(ChainCli, ProgressWaitsForASlowRunAndStaysOffOtherFiles) {
  ScratchDir dir;
  write_turns(dir);
  // A quick run on a terminal shows none.
  const Terminal quick = run_on_terminal("$CHAIN -o out in1 in2 > lst", dir, false);
  ASSERT_EQ(quick.status, 0);
  EXPECT_EQ(quick.bytes, "");
  // A run that lasts: the input through a pipe that stalls for 1.5 s.
  const Terminal slow = run_on_terminal(
      "mkfifo p; (head -c 100000 in2; sleep 1.5; tail -c +100001 in2) > p &\n"
      "$CHAIN -o out in1 p in3 > lst", dir, false);
  ASSERT_EQ(slow.status, 0);
  EXPECT_NE(slow.bytes.find("pairs written"), std::string::npos) << slow.bytes;
  EXPECT_EQ(slow.bytes.find("% of"), std::string::npos) << "a pipe's size is not known";
  EXPECT_TRUE(slow.lines.empty());
  EXPECT_EQ(slow.last, "");
  // Standard error that is no terminal shows none, even for a slow run.
  const test::Run off = chain_shell(
      "mkfifo q; (head -c 100000 in2; sleep 1.5; tail -c +100001 in2) > q &\n"
      "$CHAIN -o out2 in1 q in3 > lst2", dir);
  EXPECT_EQ(off.status, 0);
  EXPECT_EQ(off.err, "");
}

// Off a terminal --progress writes plain lines a log can keep: each ends in
// a newline, none is replaced or cleared, they come every two seconds or
// so, and a run shorter than a second writes none.
TEST(ChainCli, ProgressOffATerminalIsPlainLinesAFewSecondsApart) {
  ScratchDir dir;
  write_turns(dir);
  const test::Run quick =
      run_checked(TWINE_CHAIN_EXE, {"--progress", "-o", "out", "-l", "lst", "in1", "in2"},
                  dir.path());
  ASSERT_EQ(quick.status, 0) << quick.err;
  EXPECT_EQ(quick.err, "");

  // The merged data go down a pipe whose reader takes them slowly (about
  // 4.5 seconds in all); each line of standard error is stamped with the
  // time it arrived.
  const test::Run slow = chain_shell(
      "$CHAIN --progress -o - -l lst in1 in2 in3 in4 in5 in6 in7 in8 "
      "2> >(while IFS= read -r line; do printf '%s %s\\n' \"$(date +%s.%N)\" \"$line\"; "
      "done > err) | "
      "{ for i in $(seq 15); do head -c 200000 >/dev/null; sleep 0.3; done; cat >/dev/null; }\n"
      "status=${PIPESTATUS[0]}; wait; exit $status",
      dir);
  ASSERT_EQ(slow.status, 0) << slow.err;
  const std::string err = read_file(dir / "err");
  EXPECT_EQ(err.find('\r'), std::string::npos) << err;
  std::vector<double> times;
  for (std::size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = err.substr(at, end - at);
    const std::size_t blank = line.find(' ');
    ASSERT_NE(blank, std::string::npos) << line;
    times.push_back(std::stod(line.substr(0, blank)));
    EXPECT_EQ(line.substr(blank + 1).rfind("twine-chain: ", 0), 0u) << line;
    EXPECT_NE(line.find("% of 4.1 MB read, "), std::string::npos) << line;
    EXPECT_NE(line.find(" pairs written"), std::string::npos) << line;
  }
  ASSERT_GE(times.size(), 2u) << err;
  for (std::size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], 1.5) << err;
    EXPECT_LE(times[i] - times[i - 1], 4.0) << err;
  }
}

// On a terminal 60 columns wide every update fits one line and replaces the
// one before: nothing wraps, so nothing is left behind on the screen.
TEST(ChainCli, ProgressFitsTheTerminalsWidth) {
  ScratchDir dir;
  write_turns(dir);
  // The merged data go down a pipe whose reader takes them slowly, so the
  // run lasts long enough for several updates; the listing goes to a file.
  const Terminal t = run_on_terminal(
      "$CHAIN --progress -o - -l lst in1 in2 in3 in4 in5 in6 in7 in8 | "
      "{ for i in 1 2 3 4 5 6; do head -c 400000 >/dev/null; sleep 0.3; done; cat >/dev/null; }"
      "; exit ${PIPESTATUS[0]}",
      dir, false, 60);
  ASSERT_EQ(t.status, 0) << t.bytes;
  EXPECT_EQ(t.bytes.find('\n'), std::string::npos) << t.bytes;
  int updates = 0;
  for (std::size_t at = 0; at < t.bytes.size();) {
    std::size_t end = t.bytes.find('\r', at);
    if (end == std::string::npos) end = t.bytes.size();
    const std::string shown = t.bytes.substr(at, end - at);
    EXPECT_LT(shown.size(), 60u) << shown;
    if (shown.find(" read") != std::string::npos) ++updates;
    at = end + 1;
  }
  EXPECT_GE(updates, 3) << t.bytes;
  // What is left out to fit is the least of it: the share read stays.
  EXPECT_NE(t.bytes.find("% of 4.1 MB read"), std::string::npos) << t.bytes;
  EXPECT_EQ(t.last, "");
}

TEST(ChainCli, AnOutputOnATerminalIsRefused) {
  ScratchDir dir;
  write_turns(dir);
  const Terminal t = run_on_terminal("$CHAIN -o - in1 in2", dir, true);
  EXPECT_EQ(t.status, 2);
  EXPECT_EQ(t.lines, std::vector<std::string>{
                         "twine-chain: standard output: will not write a packed-record file to a terminal; name a "
       "file with -o FILE, or send standard output elsewhere"});
}

}  // namespace
}  // namespace twine::test
