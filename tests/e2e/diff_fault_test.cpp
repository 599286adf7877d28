// twine-diff when something is wrong or unusual: a bad command line, a file
// that cannot be read, a damaged file with and without --allow-damaged,
// standard input and pipes, and --brief, which stops at the first
// difference.
#include <gtest/gtest.h>

#include "e2e/diff_fixture.h"

namespace twine::test {
namespace {

std::vector<PairSpec> four() {
  return {grid(6, "T", 1), grid(6, "T", 2), grid(12, "T", 1), grid(12, "T", 2)};
}

TEST(DiffFault, ABadCommandLineIsStatus2AndReadsNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  } cases[] = {
      {{}, "two files to compare are needed, A and B"},
      {{"a.rec"}, "two files to compare are needed, A and B"},
      {{"a.rec", "b.rec", "c.rec"}, "more than two files named: twine-diff compares two"},
      {{"-", "-"}, "standard input (-) named for both files"},
      {{"--max", "x", "a.rec", "b.rec"}, "--max: \"x\" is not a number of lines (0 or more)"},
      {{"--max=-1", "a.rec", "b.rec"}, "--max: \"-1\" is not a number of lines (0 or more)"},
      {{"--max", "1", "--max", "2", "a.rec", "b.rec"}, "option --max given twice"},
      {{"--max"}, "option --max needs a number"},
      {{"-q", "--json", "a.rec", "b.rec"}, "--brief prints nothing: it does not go with --json"},
      {{"--level", "1x", "a.rec", "b.rec"},
       "--level: \"1x\" is not a number or a range A:B (A not above B, either end may be left "
       "open)"},
      {{"--bogus", "a.rec", "b.rec"}, "unknown option --bogus"},
      {{"a.rec", "--help", "b.rec"}, "--help stands alone: give it without other arguments"},
  };
  ScratchDir dir;
  // Files that do not exist: a usage error is found before any is opened.
  for (const Case& c : cases) {
    const test::Run run = run_diff(c.args, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "twine-diff: " + c.problem + " (try --help)\n");
  }
}

TEST(DiffFault, AFileThatCannotBeReadEndsTheRunWithItsError) {
  ScratchDir dir;
  write_file(dir / "a.rec", file_of(four()));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"a.rec", "none.rec"}, 29,
       "twine-diff: none.rec: cannot open it: No such file or directory; check the name\n"},
      {{"none.rec", "a.rec"}, 29,
       "twine-diff: none.rec: cannot open it: No such file or directory; check the name\n"},
      {{"a.rec", "."}, 30, "twine-diff: .: cannot open it: Is a directory; name a file, not a folder\n"},
  };
  for (const Case& c : cases) {
    const test::Run run = run_diff(c.args, dir.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  // A read the system fails is no damage: error 39, the file named.
  write_file(dir / "b.rec", file_of(four()));
  const std::map<std::string, std::string> env = fault_env("read", "/b.rec", 5);
  const test::Run failed = run_diff({"a.rec", "b.rec"}, dir.path(), env);
  EXPECT_EQ(failed.status, 39);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "twine-diff: b.rec: cannot read it: Input/output error; check its disk, or "
                        "copy the file again\n");
}

TEST(DiffFault, AnInputThatIsStandardOutputIsRefusedBeforeAnythingIsWritten) {
  ScratchDir dir;
  const std::string bytes = file_of(four());
  write_file(dir / "a.rec", bytes);
  write_file(dir / "b.rec", bytes);
  const test::Run run = run_shell(diff_command() + " b.rec - <a.rec >>a.rec",
                                  dir.path());
  EXPECT_EQ(run.status, 48);
  EXPECT_EQ(run.err, "twine-diff: standard input: will not use it: it is the file standard output "
                     "goes to, which the run would write into; send standard output to another "
                     "file\n");
  EXPECT_TRUE(read_file(dir / "a.rec") == bytes);
  // With --brief nothing is written: the comparison goes ahead.
  const test::Run brief =
      run_shell(diff_command() + " -q a.rec a.rec >>a.rec", dir.path());
  EXPECT_EQ(brief.status, 0) << brief.err;
}

TEST(DiffFault, ADamagedFileFailsTheRunUnlessDamageIsAllowed) {
  ScratchDir dir;
  const std::string whole = file_of(four());
  write_file(dir / "a.rec", whole);
  write_file(dir / "b.rec", whole.substr(0, 2 * kPairBytes + 80));  // inside pair 3's data
  const std::string where = "b.rec: pair 3 at byte 208: the file ends inside the data record, "
                            "or the record cannot be read; ";
  const test::Run stopped = run_diff({"a.rec", "b.rec"}, dir.path());
  EXPECT_EQ(stopped.status, 3);
  EXPECT_EQ(stopped.out, "");
  EXPECT_EQ(stopped.err, "twine-diff: " + where +
                             "repair it, or give --allow-damaged to compare the pairs before it\n");

  const test::Run allowed = run_diff({"--allow-damaged", "a.rec", "b.rec"}, dir.path());
  EXPECT_EQ(allowed.status, 1);
  EXPECT_EQ(allowed.err, "twine-diff: " + where + "compared up to there (--allow-damaged)\n");
  EXPECT_EQ(detail_of(allowed.out), key_columns(12, "T", 1) + "  only in A: pair 3 at byte 208\n" +
                                        key_columns(12, "T", 2) + "  only in A: pair 4 at byte 312\n");
  EXPECT_TRUE(allowed.out.ends_with(
      "B: b.rec: 2 pairs read, little-endian\n"
      "B is damaged at pair 3 at byte 208: the file ends inside the data record, or the record "
      "cannot be read; compared up to there (--allow-damaged)\ndiffer\n"))
      << allowed.out;

  // Damage found while indexing (A out of merge order) ends the run the same way.
  write_file(dir / "c.rec", file_of({grid(12, "T", 1), grid(6, "T", 1), grid(6, "T", 2),
                                     grid(12, "T", 2)}));
  const test::Run indexed = run_diff({"c.rec", "b.rec"}, dir.path());
  EXPECT_EQ(indexed.status, 3);
  EXPECT_EQ(indexed.err, stopped.err);
  const test::Run indexed_allowed = run_diff({"--allow-damaged", "c.rec", "b.rec"}, dir.path());
  EXPECT_EQ(indexed_allowed.status, 1);
  EXPECT_EQ(detail_of(indexed_allowed.out),
            key_columns(12, "T", 1) + "  only in A: pair 1 at byte 0\n" + key_columns(12, "T", 2) +
                "  only in A: pair 4 at byte 312\n");
}

TEST(DiffFault, StandardInputIsComparedAsAFileIsAndByDigestWhenItIsOutOfOrder) {
  ScratchDir dir;
  std::vector<PairSpec> b = four();
  b[3] = with_word(b[3], 2, 42);
  write_file(dir / "a.rec", file_of(four()));
  write_file(dir / "b.rec", file_of(b));
  const std::string changed = key_columns(12, "T", 2) + "  data differ in 1 of 6 words, the first "
                              "word 3: A " + hex(12023) + ", B 0x0000002a\n";
  // In merge order a pipe streams: the words that differ are known.
  const test::Run piped = run_shell(
      "cat b.rec | " + diff_command() + " a.rec -", dir.path());
  EXPECT_EQ(piped.status, 1) << piped.err;
  EXPECT_EQ(detail_of(piped.out), changed);
  EXPECT_NE(piped.out.find("\nB: standard input: 4 pairs read, little-endian\n"), std::string::npos);
  // Redirected from a regular file, standard input is read again as needed.
  const std::string out_of_order = file_of({b[2], b[0], b[1], b[3]});
  write_file(dir / "c.rec", out_of_order);
  const test::Run redirected =
      run_shell(diff_command() + " a.rec - <c.rec", dir.path());
  EXPECT_EQ(redirected.status, 1);
  EXPECT_EQ(detail_of(redirected.out), changed);
  // Out of merge order through a pipe: the digests decide, and the report
  // says which words is not known.
  const test::Run digest = run_shell(
      "cat c.rec | " + diff_command() + " - a.rec", dir.path());
  EXPECT_EQ(digest.status, 1) << digest.err;
  EXPECT_EQ(detail_of(digest.out),
            key_columns(12, "T", 2) + "  data differ: their digests differ; which words is not "
                                      "known: A (standard input) can be read only once\n");
  EXPECT_NE(digest.out.find("compared by index: A is not in merge order: pair 2 at byte 104: "
                            "step 6 after step 12\n"),
            std::string::npos)
      << digest.out;
  // A pipe of the same pairs in another order is identical.
  write_file(dir / "d.rec", file_of({four()[2], four()[0], four()[1], four()[3]}));
  const test::Run same = run_shell("cat d.rec | " + diff_command() + " - a.rec",
                                   dir.path());
  EXPECT_EQ(same.status, 0);
}

TEST(DiffFault, BriefPrintsNothingAndStopsAtTheFirstDifference) {
  ScratchDir dir;
  std::vector<PairSpec> pairs;
  for (std::int32_t step = 1; step <= 200; ++step) pairs.push_back(grid(step, "T", 1));
  const std::string a = file_of(pairs);
  pairs[1] = with_word(pairs[1], 0, 9);
  write_file(dir / "a.rec", a);
  write_file(dir / "b.rec", file_of(pairs));
  const test::Run same = run_diff({"-q", "a.rec", "a.rec"}, dir.path());
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out + same.err, "");
  const test::Run differ = run_diff({"--brief", "a.rec", "b.rec"}, dir.path());
  EXPECT_EQ(differ.status, 1);
  EXPECT_EQ(differ.out + differ.err, "");
  // B comes through a pipe whose writer sends the first three pairs and then
  // keeps it open: a run that read on would wait for the rest (and time out).
  const std::string script =
      "head -c " + std::to_string(3 * kPairBytes) + " b.rec > head.rec\n"
      "mkfifo p\n"
      "(cat head.rec; exec sleep 20) > p &\n"
      "writer=$!\n"
      "timeout 10 " + diff_command() + " --brief a.rec p\n"
      "status=$?\n"
      "kill $writer 2>/dev/null\n"
      "exit $status\n";
  const test::Run early = run_shell(script, dir.path());
  EXPECT_EQ(early.status, 1) << early.err;
  EXPECT_EQ(early.out, "");
}

}  // namespace
}  // namespace twine::test
