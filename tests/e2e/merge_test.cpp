// The built twine run as a user runs it: merged bytes, listing, exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "support/scratch.h"

namespace twine::test {
namespace {

// Pairs of input A carry aux 1 and those of B aux 2 throughout, so the
// merged file shows where each pair came from.
struct Key {
  // Initialisers follow this order, so {6, "T", 2} is step 6, name T, level 2.
  std::int32_t step;
  const char* name;
  std::int32_t level;
};

// Pairs are written in the order given, without sorting or removing duplicates, so the caller
// decides the order in which the program meets them.
std::string file_of(const std::vector<Key>& keys, std::int32_t aux) {
  std::string bytes;
  for (const Key& k : keys) bytes += pair(pair_label(k.step, k.name, k.level, aux));
  return bytes;
}

// GoogleTest builds a new fixture for each test, so no files carry over from one test to the next.
// Several merge() calls within one test do share the folder, and an output of an earlier call is
// still there.
class MergeRun : public ::testing::Test {
 protected:
  // Writes the inputs, runs twine a b c, and checks that the inputs were
  // not touched.
  test::Run merge(const std::string& a, const std::string& b, std::vector<std::string> args = {"a", "b", "c"}) {
    write_file(dir / "a", a);
    write_file(dir / "b", b);
    test::Run run = run_twine(args, dir.path());
    // This also matters where the arguments name input a as the output: the refused run must leave
    // its bytes as they were. A mismatch is recorded without ending the test, so the caller still
    // gets the run.
    EXPECT_EQ(read_file(dir / "a"), a);
    EXPECT_EQ(read_file(dir / "b"), b);
    return run;
  }

  // Tests use it directly, to put an older output or listing in place before merge() and to read
  // the results afterwards.
  ScratchDir dir;
};

TEST_F(MergeRun, WorkedExampleInterleavesStepsNamesAndLevels) {
  const std::string a = file_of({{6, "T", 1}, {6, "T", 2}, {6, "P", 1}, {12, "T", 1}}, 1);
  const std::string b = file_of({{6, "U", 1}, {6, "T", 2}, {6, "T", 3}, {12, "U", 1}}, 2);
  const test::Run run = merge(a, b);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Where the two inputs hold different names at one step, B's pair comes first here: U before T
  // at step 6, T level 3 before P, and U before T at step 12. Both inputs hold (6,T,2), and the
  // copy with aux 1 is the one kept.
  EXPECT_EQ(read_file(dir / "c"),
            pair(pair_label(6, "U", 1, 2)) + pair(pair_label(6, "T", 1, 1)) + pair(pair_label(6, "T", 2, 1)) +
                pair(pair_label(6, "T", 3, 2)) + pair(pair_label(6, "P", 1, 1)) + pair(pair_label(12, "U", 1, 2)) +
                pair(pair_label(12, "T", 1, 1)));
  // The two label lines show the first label of each input, A before B, although B's U is the
  // first pair in the output. Of 4 + 4 pairs read, 4 + 3 are merged, since B's (6,T,2) is dropped.
  EXPECT_EQ(run.out,
            echo_out("(a,b,c)") +
                " GRID         6  T            1     3     2     1     1\n"
                " GRID         6  U            1     3     2     2     1\n" +
                counts(4, 4, 4, 3) + kEndBanner);
}

TEST_F(MergeRun, BothInputsEmptyWritesNothingAndEmptiesAnOldOutput) {
  // Without older content here, an output file that was merely created would pass the last check,
  // and nothing would show that the run empties it.
  write_file(dir / "c", "an older result");
  const test::Run run = merge("", "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, echo_out("(a,b,c)") + counts(0, 0, 0, 0) + kEndBanner);
  EXPECT_EQ(read_file(dir / "c"), "");
}

TEST_F(MergeRun, EmptyInputAPassesInputBThrough) {
  const std::string b = file_of({{1, "T", 1}, {2, "T", 1}, {3, "U", 0}}, 2);
  const test::Run run = merge("", b);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(dir / "c"), b);
  EXPECT_EQ(run.out, echo_out("(a,b,c)") +
                         " GRID         1  T            1     3     2     2     1\n" +
                         counts(0, 3, 0, 3) + kEndBanner);
}

TEST_F(MergeRun, IdenticalInputsKeepEveryPairOfAOnce) {
  // Both inputs are the same bytes, so aux cannot tell where a pair came from; the counts do, with
  // 3 merged from A and 0 from B.
  const std::string a = file_of({{1, "T", 1}, {1, "T", 2}, {2, "T", 1}}, 7);
  const test::Run run = merge(a, a);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(dir / "c"), a);
  EXPECT_NE(run.out.find(counts(3, 3, 3, 0)), std::string::npos) << run.out;
}

TEST_F(MergeRun, PairsOfBAtOrBelowTheFloorOfAnEndedADropped) {
  const std::string a = file_of({{5, "T", 1}}, 1);
  const std::string b =
      file_of({{4, "T", 1}, {5, "T", 1}, {5, "T", 2}, {5, "U", 0}, {6, "T", 1}}, 2);
  const test::Run run = merge(a, b);
  EXPECT_EQ(run.status, 0);
  // (4,T,1) comes first by step; (5,T,1) equals A's pair and is dropped.
  EXPECT_EQ(read_file(dir / "c"), pair(pair_label(4, "T", 1, 2)) + pair(pair_label(5, "T", 1, 1)) +
                                      pair(pair_label(5, "T", 2, 2)) + pair(pair_label(5, "U", 0, 2)) +
                                      pair(pair_label(6, "T", 1, 2)));
  // Five pairs of B are read and four merged: of them (5,T,1) alone is lost. The pairs (5,T,2),
  // (5,U,0) and (6,T,1) still pass after A has ended.
  EXPECT_NE(run.out.find(counts(1, 5, 1, 4)), std::string::npos) << run.out;
}

TEST_F(MergeRun, ReadErrorEndsThatInputOnlyAndTheRunSucceeds) {
  // B's second pair has a data record shorter than its label implies.
  std::string damaged = pair(pair_label(2, "T", 1, 2)) + label_record(pair_label(3, "T", 1, 2)) +
                        record_words({1, 2}) + pair(pair_label(4, "T", 1, 2));
  // A's step 5 lies beyond the damage in B, so its presence in the output shows that A is read on
  // to its end.
  const std::string a = file_of({{1, "T", 1}, {5, "T", 1}}, 1);
  const test::Run run = merge(a, damaged);
  EXPECT_EQ(run.status, 0);
  // B's step 4 is intact but follows the damaged record, and it is absent because B ended there.
  EXPECT_EQ(read_file(dir / "c"),
            pair(pair_label(1, "T", 1, 1)) + pair(pair_label(2, "T", 1, 2)) + pair(pair_label(5, "T", 1, 1)));
  EXPECT_NE(run.out.find("WARNING: ERROR OCCURRED DURING READ\n"), std::string::npos);
  // B counts as 1 read: the label of step 3 was there, but its pair was never completed.
  EXPECT_NE(run.out.find(counts(2, 1, 2, 1)), std::string::npos) << run.out;
}

TEST_F(MergeRun, ListingFileIsAppendedInTheKeywordEchoForm) {
  write_file(dir / "lst", "earlier run\n");
  const std::string a = file_of({{1, "T", 1}}, 1);
  const test::Run run = merge(a, "", {"a", "b", "c", "lst"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  // The fourth name was given by position, yet the echo shows it as output=lst. The older line
  // stays in front, and standard output gets nothing.
  EXPECT_EQ(read_file(dir / "lst"),
            "earlier run\n ** " + std::string(TWINE_EXE) + "(a,b,c,output=lst) **\n" +
                " GRID         1  T            1     3     2     1     1\n" + counts(1, 0, 1, 0) +
                kEndBanner);
}

TEST_F(MergeRun, PlaceholderInputUsesTheDefaultFileOrItsVariable) {
  const std::string a = file_of({{1, "T", 1}}, 1);
  const std::string b = file_of({{2, "T", 1}}, 2);
  write_file(dir / "zant.1", a);
  write_file(dir / "b", b);
  test::Run run = run_twine({"_", "b", "c"}, dir.path(), {{"ZANT1", ""}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / "c"), a + b);

  write_file(dir / "named", b);
  // The input a0 does not exist and so counts as empty, which leaves the pairs of the file named
  // by ZANT2 as the whole result. A new output name keeps the first run's c out of the check.
  run = run_twine({"a0", "_", "d"}, dir.path(), {{"ZANT2", "named"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / "d"), b);
  // The echo keeps the underscore as typed, not the file name that was used in its place.
  EXPECT_NE(run.out.find("(a0,_,d)"), std::string::npos);
}

TEST_F(MergeRun, BadPackingDensityEndsInTheLabelCheck) {
  Label bad = pair_label(1, "T", 1, 1);
  bad.npack = 33;
  const std::string a = label_record(bad) + record_words({1});
  const test::Run run = merge(a, "");
  // 134 is 128 + 6, the usual shell figure for a process ended by SIGABRT.
  EXPECT_EQ(run.status, 134);
  EXPECT_EQ(run.err, "abort: Ostrane Abort Called\n");
  // The label line is spelled out because its level column is narrower than the one first_label()
  // writes. No counts follow, and the LBLCHK banner takes the place of the normal end banner.
  EXPECT_EQ(run.out, echo_out("(a,b,c)") + " GRID         1  T        1     3     2     1    33\n" +
                         "0********  END  LBLCHK  " + std::string(72, '*') + "      -1\n");
}

TEST_F(MergeRun, BindingErrorsAbortWithTheirBanner) {
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  // In order: five names, an output equal to input a, an input= keyword after a positional name,
  // and a name of 130 characters. Names of 127 characters are accepted in the echo test below.
  const std::vector<Case> cases = {
      {{"a", "b", "c", "d", "e"}, -2},
      {{"a", "b", "a"}, -4},
      {{"a", "input=b", "c"}, -5},
      {{std::string(130, 'x'), "b", "c"}, -7},
  };
  for (const Case& c : cases) {
    const test::Run run = merge("", "", c.args);
    EXPECT_EQ(run.status, 134);
    EXPECT_EQ(run.err, "abort: Ostrane Abort Called\n");
    // Six spaces and a two-character code fill the eight columns of the number; a code such as -10
    // would need five.
    const std::string banner = "0********  END  JCLPNT  " + std::string(72, '*') + "      " +
                               std::to_string(c.code) + "\n";
    // A shorter output would make the subtraction below wrap round and substr throw, so the test
    // stops here instead.
    ASSERT_GE(run.out.size(), banner.size());
    EXPECT_EQ(run.out.substr(run.out.size() - banner.size()), banner) << run.out;
  }
}

TEST_F(MergeRun, EchoLongerThan512CharactersIsCutWithAWarningAndTheRunGoesOn) {
  // Three names of 127 characters and a fourth (the listing file) of 120:
  // with the program's own path the echo passes column 512.
  const std::string a = std::string(127, 'a'), b = std::string(127, 'b'),
                    c = std::string(127, 'c'), lst = std::string(120, 'l');
  write_file(dir / a, file_of({{1, "T", 1}}, 1));
  write_file(dir / b, "");
  // The names come to 3 * 127 + 120 = 501 characters and the brackets and commas to 5 more, so a
  // program path of more than 6 characters is enough to pass 512.
  const test::Run run = run_twine({a, b, c, lst}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string listing = read_file(dir / lst);
  const std::string first = listing.substr(0, listing.find('\n'));
  // The limit of 512 does not include the four characters of the "0** " prefix.
  ASSERT_EQ(first.size(), 4u + 512u);
  EXPECT_EQ(first.substr(0, 4), "0** ");
  const std::string warning =
      "\n*** WARNING: RECONSTRUCTED COMMAND LINE TRUNCATED TO 512 CHARACTERS.\n";
  // The expected text begins with a newline, so an empty line stands between the cut echo and the
  // warning.
  EXPECT_EQ(listing.substr(first.size() + 1, warning.size()), warning);
  EXPECT_NE(listing.find(counts(1, 0, 1, 0) + kEndBanner), std::string::npos);
  // Only the echo is cut: the output is found under its full name.
  EXPECT_EQ(read_file(dir / c), file_of({{1, "T", 1}}, 1));
}

TEST_F(MergeRun, OutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
  const std::string a = file_of({{1, "T", 1}}, 1);
  // The output is spelled differently from the input, so comparing the two names as text would not
  // reveal that they are one file. The check in merge() shows that a kept its content.
  const test::Run run = merge(a, "", {"a", "b", "./a"});
  EXPECT_EQ(run.status, 134);
  EXPECT_NE(run.out.find("  END  JCLPNT  "), std::string::npos);
}

}  // namespace
}  // namespace twine::test

namespace twine::test {
namespace {

TEST(BundledExamples, MergeAsTheirListingShows) {
  ScratchDir dir;
  const std::string examples = std::string(TWINE_SOURCE_DIR) + "/examples/";
  const test::Run run = run_twine({examples + "a.rec", examples + "b.rec", "merged.rec"}, dir.path());
  EXPECT_EQ(run.status, 0);
  // The example shows what scripts/example.sh prints: the listing (after the
  // echo of the command line, as here), then the merged file's size.
  const std::string expected = read_file(examples + "listing.txt");
  const std::string merged = read_file(dir / "merged.rec");
  const std::string size_line = "merged file: build/example/merged.rec (" +
                                std::to_string(merged.size()) + " bytes)\n";
  // This line ends the listing part of the example. If it were missing, the lengths computed from
  // its position would be meaningless, hence the assertion.
  const std::size_t size_at = expected.find("merged file: ");
  ASSERT_NE(size_at, std::string::npos) << expected;
  const std::size_t echo_end = expected.find('\n');
  // The echo lines hold different paths, so both texts are compared from their first newline on.
  EXPECT_EQ(run.out.substr(run.out.find('\n')), expected.substr(echo_end, size_at - echo_end));
  EXPECT_EQ(expected.substr(size_at, size_line.size()), size_line);
  // The size is also fixed as a number, so a listing.txt regenerated together with a changed
  // output would still fail here.
  EXPECT_EQ(merged.size(), 1456u);
}

}  // namespace
}  // namespace twine::test
