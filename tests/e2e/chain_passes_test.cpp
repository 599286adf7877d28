// twine-chain with more inputs than it may hold open: merged in passes
// through temporary files, with the output, the listing and the dropped
// pairs of a run in one pass, and nothing left behind. And the list of
// inputs of --inputs-from.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "support/scratch.h"

namespace twine::test {
namespace fs = std::filesystem;
namespace {

const std::string kChain = TWINE_CHAIN_EXE;

// A run of twine-chain in `dir` under a limit of `limit` open files (0: as
// the test runs), with its names read from the file "list". Under a limit
// the program runs without the checker prefix: a memory checker keeps
// descriptors of its own, and shows the program a lower limit.
struct Merged {
  test::Run run;
  std::string output;
  std::string listing;
  std::string dropped;
};

// The command that starts twine-chain under a limit of `limit` open files
// (0: the test's own, and through the checker prefix).
std::string chain_under(int limit) {
  if (limit == 0) return "exec " + shell_command(kChain);
  return "ulimit -n " + std::to_string(limit) + " && exec " + kChain;
}

Merged merge_listed(const ScratchDir& dir, int limit, const std::string& options = "") {
  Merged m;
  m.run = run_shell(chain_under(limit) + " -o out -l lst --dropped drop --allow-damaged " +
                        options +
                        " --inputs-from list",
                    dir.path());
  m.output = file_exists(dir / "out") ? read_file(dir / "out") : "(none)";
  m.listing = file_exists(dir / "lst") ? read_file(dir / "lst") : "(none)";
  m.dropped = file_exists(dir / "drop") ? read_file(dir / "drop") : "(none)";
  for (const char* name : {"out", "lst", "drop"}) fs::remove(dir / name);
  return m;
}

// Writes the inputs in1, in2, ... and the list naming them.
void write_inputs(const ScratchDir& dir, const std::vector<std::string>& contents) {
  std::string list;
  for (std::size_t k = 0; k < contents.size(); ++k) {
    const std::string name = "in" + std::to_string(k + 1);
    write_file(dir / name, contents[k]);
    list += name + "\n";
  }
  write_file(dir / "list", list);
}

// Merges in one pass and under each limit, and expects the same bytes out,
// the same listing and the same dropped pairs each time, and the folder as
// it was (no temporary file left).
void expect_passes_as_one(const ScratchDir& dir, const std::vector<int>& limits,
                          const std::string& options = "") {
  const Files before = folder_files(dir.path());
  const Merged one = merge_listed(dir, 0, options);
  ASSERT_EQ(one.run.status, 0) << one.run.err;
  for (int limit : limits) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    const Merged passes = merge_listed(dir, limit, options);
    EXPECT_EQ(passes.run.status, 0) << passes.run.err;
    EXPECT_EQ(passes.run.err, one.run.err);
    EXPECT_TRUE(passes.output == one.output)
        << passes.output.size() << " bytes against " << one.output.size();
    EXPECT_EQ(passes.listing, one.listing);
    EXPECT_TRUE(passes.dropped == one.dropped)
        << passes.dropped.size() << " bytes against " << one.dropped.size();
    EXPECT_EQ(folder_files(dir.path()), before);
  }
}

// Random inputs, each a little later than the one before and overlapping
// its neighbours: shared steps and names, duplicates within and across
// files, some files out of order, some ending early (their last label a
// floor for the pairs of all the inputs before), some damaged.
std::string random_input(std::mt19937& rng, int k) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<Label> labels;
  const int first_step = k / 6;
  for (int step = first_step; step < first_step + pick(0, 4); ++step) {
    for (const char* name : {"T", "U"}) {
      for (int level = pick(0, 2); level < 3; level += pick(1, 2)) {
        Label l = pair_label(step, name, level, k);
        l.dim1 = pick(0, 3);
        labels.push_back(l);
        if (pick(1, 10) == 1) labels.push_back(l);  // a duplicate in the file
      }
    }
  }
  if (pick(1, 5) == 1) std::shuffle(labels.begin(), labels.end(), rng);
  std::string bytes;
  for (const Label& l : labels) bytes += pair(l);
  switch (pick(1, 12)) {
    case 1:
      return bytes + label_record(pair_label(first_step + 1, "T", 9, k));  // cut after a label
    case 2:
      return bytes + "not a record";
    case 3:
      return "";
    default:
      return bytes;
  }
}

TEST(ChainPasses, ThreeHundredInputsGiveWhatOnePassGives) {
  std::mt19937 rng(2024);
  ScratchDir dir;
  std::vector<std::string> contents;
  for (int k = 1; k <= 300; ++k) contents.push_back(random_input(rng, k));
  write_inputs(dir, contents);
  // 64: passes of 46 inputs; 24: of 6, the fewest a limit of 24 leaves.
  expect_passes_as_one(dir, {64, 24});

  // The inputs are as meant: pairs dropped, warnings listed.
  const Merged one = merge_listed(dir, 0);
  EXPECT_GT(one.dropped.size(), 0u);
  EXPECT_NE(one.listing.find("WARNING: UNEXPECTED END OF FILE"), std::string::npos);
  EXPECT_NE(one.listing.find("WARNING: ERROR OCCURRED DURING READ"), std::string::npos);
}

// A selection applies in every pass: the pairs an early pass skipped are
// counted for their inputs as one pass counts them, and those it took may
// still be dropped by a later pass.
TEST(ChainPasses, ASelectionGivesWhatOnePassGives) {
  std::mt19937 rng(77);
  ScratchDir dir;
  std::vector<std::string> contents;
  for (int k = 1; k <= 80; ++k) contents.push_back(random_input(rng, k));
  write_inputs(dir, contents);
  const std::string selection = "--name T --level 1: --step 2:9 --step 12:";
  expect_passes_as_one(dir, {24}, selection);

  // The selection skips pairs, and what it takes is merged and dropped.
  const Merged one = merge_listed(dir, 0, selection);
  EXPECT_GT(one.output.size(), 0u);
  EXPECT_GT(one.dropped.size(), 0u);
  int skipped = 0;
  for (std::size_t at = 0; (at = one.listing.find(", SKIPPED =", at)) != std::string::npos; ++at) {
    skipped += std::stoi(one.listing.substr(at + 11, 10));
  }
  EXPECT_GT(skipped, 0) << one.listing;
  EXPECT_TRUE(one.output != merge_listed(dir, 0).output);
}

// Without --allow-damaged, damage read in an early pass stops the run as it
// does in one pass: the same status, report (the damaged pair's number and
// byte included), listing and summary, and OUT as it was.
TEST(ChainPasses, DamageReadInAnEarlyPassStopsTheRunAsInOnePass) {
  ScratchDir dir;
  std::vector<std::string> contents;
  for (int k = 1; k <= 30; ++k) contents.push_back(pairs_of(3, k));
  contents[2] += "not a record";
  write_inputs(dir, contents);
  auto strict = [&](int limit) {
    write_file(dir / "out", "an older result");
    Merged m;
    m.run = run_shell(chain_under(limit) + " -o out -l lst --summary sum --inputs-from list",
                      dir.path());
    m.output = read_file(dir / "out");
    m.listing = read_file(dir / "lst");
    m.dropped = read_file(dir / "sum");
    for (const char* name : {"lst", "sum"}) fs::remove(dir / name);
    return m;
  };
  const Merged one = strict(0);
  ASSERT_EQ(one.run.status, 3) << one.run.err;
  ASSERT_NE(one.run.err.find("in3 (input 3, list line 3): pair 4 at byte "), std::string::npos) << one.run.err;
  const Merged passes = strict(24);
  EXPECT_EQ(passes.run.status, 3);
  EXPECT_EQ(passes.run.err, one.run.err);
  EXPECT_EQ(passes.listing, one.listing);
  EXPECT_EQ(passes.dropped, one.dropped);  // the summaries
  EXPECT_EQ(passes.output, "an older result");
}

// A pair that a pass wrote to its temporary file may still be dropped by a
// later pass: in1's pair of step 3 goes through the first pass (width 6
// under a limit of 24) and meets the floor that in10 leaves at step 9.
TEST(ChainPasses, APairOfAnEarlyPassDroppedInALaterOneCountsForItsInput) {
  ScratchDir dir;
  std::vector<std::string> contents(12, pair(pair_label(20, "P", 1, 0)));
  contents[0] = pair(pair_label(10, "T", 1, 1)) + pair(pair_label(3, "T", 1, 1));
  contents[9] = pair(pair_label(9, "U", 1, 10));
  write_inputs(dir, contents);
  expect_passes_as_one(dir, {24});

  const Merged passes = merge_listed(dir, 24);
  EXPECT_NE(passes.listing.find(" INPUT     1 RECORDS READ =         2, MERGED =         1, "
                                "DROPPED =         1  in1\n"),
            std::string::npos)
      << passes.listing;
  // Then the nine inputs that repeat in2's pair, as duplicates of it.
  std::string dropped = pair(pair_label(3, "T", 1, 1));
  for (int k = 0; k < 9; ++k) dropped += pair(pair_label(20, "P", 1, 0));
  EXPECT_TRUE(passes.dropped == dropped);
}

// Standard output takes the merged data; the temporary files then go to
// $TMPDIR, which is left empty.
TEST(ChainPasses, WithStandardOutputTheTemporaryFilesGoToTmpdir) {
  std::mt19937 rng(7);
  ScratchDir dir;
  std::vector<std::string> contents;
  for (int k = 1; k <= 40; ++k) contents.push_back(random_input(rng, k));
  write_inputs(dir, contents);
  fs::create_directory(dir / "tmp");
  const Merged one = merge_listed(dir, 0);
  const std::string command =
      kChain + " -o - -l lst --dropped drop --allow-damaged --inputs-from list";
  const test::Run passes = run_shell("ulimit -n 24 && exec " + command, dir.path(),
                               {{"TMPDIR", dir / "tmp"}});
  EXPECT_EQ(passes.status, 0) << passes.err;
  EXPECT_TRUE(passes.out == one.output);
  EXPECT_TRUE(read_file(dir / "drop") == one.dropped);
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

// A failed run in passes leaves the output as it was and no temporary file
// behind: a write to a temporary file that fails, a signal while an input
// of a later pass is awaited (a named pipe no one writes), a limit too low
// even for passes.
TEST(ChainPasses, AFailedRunLeavesNoTemporaryFile) {
  ScratchDir dir;
  std::vector<std::string> contents;
  for (int k = 1; k <= 30; ++k) contents.push_back(pairs_of(3, k));
  write_inputs(dir, contents);
  write_file(dir / "out", "an older result");
  const Files before = folder_files(dir.path());
  const std::string chain = kChain + " -o out --inputs-from list >/dev/null";

  const test::Run write_failed =
      run_shell("ulimit -n 24 && exec " + chain, dir.path(),
                fault_env("write,writev", "*/.out.twine-chain-pass.*", ENOSPC));
  EXPECT_EQ(write_failed.status, 38);
  EXPECT_EQ(write_failed.err.rfind("twine-chain: " + dir / ".out.twine-chain-pass.", 0), 0u)
      << write_failed.err;
  EXPECT_TRUE(write_failed.err.ends_with(" (a temporary file of the merge in passes): cannot "
                                         "write it: No space left on device; make room on its "
                                         "disk and run again\n"))
      << write_failed.err;
  EXPECT_EQ(folder_files(dir.path()), before);

  const test::Run too_low = run_shell("ulimit -n 15 && exec " + chain, dir.path());
  EXPECT_EQ(too_low.status, 91);
  EXPECT_EQ(too_low.err, "twine-chain: too many inputs: 30 inputs need 37 open files, or 18 "
                         "merged in passes, and the limit is 15; raise the limit (ulimit -n)\n");
  EXPECT_EQ(folder_files(dir.path()), before);

  // in20 is read in the fourth pass (passes of 6, then 5 and the temporary
  // file): the temporary files of earlier passes exist by then.
  fs::remove(dir / "in20");
  ASSERT_EQ(run_shell("mkfifo in20", dir.path()).status, 0);
  const test::Run stopped = run_shell(
      "ulimit -n 24; " + chain + " & pid=$!\n"
      "for i in $(seq 200); do ls -a | grep -q twine-chain-pass && break; sleep 0.05; done\n"
      "sleep 0.2; kill -TERM $pid; wait $pid; echo $?",
      dir.path());
  EXPECT_EQ(stopped.out, "143\n") << stopped.err;
  fs::remove(dir / "in20");
  Files after = folder_files(dir.path());
  after["in20"] = before.at("in20");
  EXPECT_EQ(after, before);
}

// Descriptors the caller left open (batch systems often leave some) count
// against the limit: under each limit a run with every output either
// merges, in one pass or in passes, with the bytes of one pass, or is
// refused at once as too many inputs, naming the lowest limit that
// serves, which does.
TEST(ChainPasses, DescriptorsLeftOpenByTheCallerArePlannedFor) {
  ScratchDir dir;
  std::vector<std::string> contents;
  for (int k = 1; k <= 50; ++k) contents.push_back(pairs_of(3, k % 7));
  write_inputs(dir, contents);
  const std::string options = " -o out --dropped drop --summary sum -l lst --inputs-from list";
  const std::string chain = kChain + options;
  ASSERT_EQ(run_shell(chain_under(0) + options, dir.path()).status, 0);
  const std::string out = read_file(dir / "out");
  const std::string dropped = read_file(dir / "drop");
  int lowest_stated = 0;
  int lowest_served = 0;
  for (int limit = 16; limit <= 32; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    for (const char* name : {"out", "drop", "sum", "lst"}) fs::remove(dir / name);
    const test::Run run = run_shell("exec 3</dev/null 4</dev/null 5</dev/null; ulimit -n " +
                                        std::to_string(limit) + " && exec " + chain,
                                    dir.path());
    if (run.status == 0) {
      EXPECT_TRUE(read_file(dir / "out") == out);
      EXPECT_TRUE(read_file(dir / "drop") == dropped);
      if (lowest_served == 0) lowest_served = limit;
      continue;
    }
    EXPECT_EQ(run.status, 91) << run.err;
    EXPECT_EQ(run.err.rfind("twine-chain: too many inputs: 50 inputs need ", 0), 0u) << run.err;
    const std::size_t at = run.err.find(", or ");
    ASSERT_NE(at, std::string::npos) << run.err;
    lowest_stated = std::stoi(run.err.substr(at + 5));
    EXPECT_GT(lowest_stated, limit);
    EXPECT_FALSE(file_exists(dir / "out"));
    EXPECT_FALSE(file_exists(dir / "lst"));
  }
  EXPECT_NE(lowest_served, 0);
  EXPECT_EQ(lowest_stated, lowest_served);
}

// Names one a line, after those of the command line; standard input may
// give the list or an input, not both.
TEST(ChainInputsFrom, ListsAreReadAsWrittenAndRefusedWhenUnusable) {
  struct Case {
    const char* what;
    std::string list;   // the file "list", also on standard input
    std::string args;   // after -o out
    int status;
    std::string err;    // standard error, {dir} for the folder
    std::string out;    // the merged data expected when status is 0
  };
  const std::string p1 = pair(pair_label(1, "T", 1, 1));
  const std::string p2 = pair(pair_label(2, "T", 1, 2));
  const std::string p3 = pair(pair_label(3, "T", 1, 3));
  const std::string usage = "twine-chain: ";
  const Case cases[] = {
      {"command line first, then the list", "b\n", "a --inputs-from list", 0, "", p1 + p2},
      {"empty lines passed over, no newline at the end", "\n\na\n\nc d", "--inputs-from list", 0,
       "", p1 + p3},
      {"a name with blanks taken whole", "c d\n", "--inputs-from list a", 0, "", p1 + p3},
      {"the list from standard input", "a\nb\n", "--inputs-from -", 0, "", p1 + p2},
      {"no input", "\n", "--inputs-from list", 2, usage + "no input named (try --help)\n", ""},
      {"standard input twice", "a\n", "--inputs-from - -", 2,
       usage + "standard input (-) named as an input while --inputs-from - reads the names "
               "from it (try --help)\n",
       ""},
      {"a list naming standard input read from it", "-\na\n", "--inputs-from -", 2,
       usage + "standard input (-) named as an input while --inputs-from - reads the names "
               "from it (try --help)\n",
       ""},
      {"lines of blanks passed over", "  \n a\n\t\n", "--inputs-from list", 29,
       usage + "\\x09 (input 2, list line 3): cannot open it: No such file or directory; check the "
               "name\n",
       ""},
      {"blanks only", "   \n \n", "--inputs-from list c\\ d", 0, "", p3},
      {"a listed name that names no file", "a\nnope\n", "--inputs-from list", 29,
       usage + "nope (input 2, list line 2): cannot open it: No such file or directory; check "
               "the name\n",
       ""},
      {"a missing list", "", "a --inputs-from none", 29,
       usage + "none (the list of inputs): cannot open it: No such file or directory; check the "
               "name given to --inputs-from\n",
       ""},
      {"a NUL byte in a name", std::string("a\nb\0c\n", 6), "--inputs-from list", 2,
       usage + "list line 2: a name holds a NUL byte; write one file name a line\n", ""},
      {"the list is the output", "a\nb\n", "--inputs-from out", 48,
       usage + "out (the list of inputs): will not use it: it is the file out this run would "
               "write; name another list\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_file(dir / "a", p1);
    write_file(dir / "b", p2);
    write_file(dir / "c d", p3);
    write_file(dir / "list", c.list);
    if (c.status == 48) write_file(dir / "out", c.list);
    const Files before = folder_files(dir.path());
    const test::Run run =
        run_shell(chain_under(0) + " -o out " + c.args + " <list >/dev/null", dir.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    if (c.status == 0) {
      EXPECT_EQ(read_file(dir / "out"), c.out);
    } else {
      EXPECT_EQ(folder_files(dir.path()), before);
    }
  }
}

}  // namespace
}  // namespace twine::test
