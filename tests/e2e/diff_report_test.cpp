// twine-diff's report: one line per difference (a pair in one file only,
// labels, data words, data lengths), the table of names, a line per file,
// the notes and the verdict; the same report from files out of merge order
// as from sorted copies; the two byte orders; a selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "e2e/diff_fixture.h"

namespace twine::test {
namespace {

// Step 6: T at levels 1 to 3 and U; step 12: T and U.
std::vector<PairSpec> base() {
  // The expected places in the tests follow from this order. Each pair takes 104 bytes, so the
  // entry at index i is pair i + 1 at byte 104 * i: index 2, T at level 3, is pair 3 at byte 208.
  return {grid(6, "T", 1), grid(6, "T", 2), grid(6, "T", 3), grid(6, "U", 1),
          grid(12, "T", 1), grid(12, "U", 1)};
}

// This helper and the two after it take the list by value and return the changed copy, so a list
// the caller holds stays as it was. The index counts from 0 and must lie inside the list; it is
// not checked.
std::vector<PairSpec> with(std::vector<PairSpec> pairs, std::size_t at, PairSpec p) {
  pairs[at] = std::move(p);
  return pairs;
}

std::vector<PairSpec> without(std::vector<PairSpec> pairs, std::size_t at) {
  pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(at));
  return pairs;
}

std::vector<PairSpec> plus(std::vector<PairSpec> pairs, PairSpec p) {
  pairs.push_back(std::move(p));
  return pairs;
}

TEST(DiffReport, IdenticalFilesGiveTheTableAndIdentical) {
  ScratchDir dir;
  write_file(dir / "a.rec", file_of(base()));
  write_file(dir / "b.rec", file_of(base()));
  const test::Run run = run_diff({"a.rec", "b.rec"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The whole output is compared, so an extra note or blank line fails too. The counts of a row
  // are compared, identical, differing, only in A and only in B; T has 4 pairs, three at step 6
  // and one at step 12.
  EXPECT_EQ(run.out, kNamesHead + count_row("T", 4, 4, 0, 0, 0) + count_row("U", 2, 2, 0, 0, 0) +
                         count_row("total", 6, 6, 0, 0, 0) +
                         "A: a.rec: 6 pairs read, little-endian\n"
                         "B: b.rec: 6 pairs read, little-endian\n"
                         "identical\n");
}

TEST(DiffReport, EachDifferenceHasItsLine) {
  const PairSpec t2 = grid(6, "T", 2);
  PairSpec longer = grid(6, "U", 1);
  // Only the label is changed here, and the data follow from it: 3 x 1 gives 6 words, two for each
  // value, so 4 x 1 gives 8.
  longer.label.dim1 = 4;
  const std::vector<std::int32_t> t2_words = words_of(t2);
  // Each case names the exact lines of detail, the total row and the notes. An empty detail also
  // stands for status 0 and the verdict "identical". The words are given to with_word from 0 and
  // reported from 1, so a change at index 5 is the last of 6 words. The case of different lengths
  // has two lines of detail for one pair but counts once as differing; pairs in one file only are
  // left out of the compared count.
  struct Case {
    const char* what;
    std::vector<PairSpec> a, b;
    std::string detail;
    std::string total;
    std::string notes;  // between the file lines and the verdict
  } cases[] = {
      {"first word", base(), with(base(), 1, with_word(t2, 0, 0x7fffffff)),
       key_columns(6, "T", 2) + "  data differ in 1 of 6 words, the first word 1: A " +
           hex(t2_words[0]) + ", B 0x7fffffff\n",
       count_row("total", 6, 5, 1, 0, 0), ""},
      {"middle word", base(), with(base(), 1, with_word(t2, 2, -1)),
       key_columns(6, "T", 2) + "  data differ in 1 of 6 words, the first word 3: A " +
           hex(t2_words[2]) + ", B 0xffffffff\n",
       count_row("total", 6, 5, 1, 0, 0), ""},
      {"last word", base(), with(base(), 1, with_word(t2, 5, 0)),
       key_columns(6, "T", 2) + "  data differ in 1 of 6 words, the first word 6: A " +
           hex(t2_words[5]) + ", B 0x00000000\n",
       count_row("total", 6, 5, 1, 0, 0), ""},
      {"two words", base(), with(base(), 1, with_word(with_word(t2, 4, 9), 1, 8)),
       key_columns(6, "T", 2) + "  data differ in 2 of 6 words, the first word 2: A " +
           hex(t2_words[1]) + ", B 0x00000008\n",
       count_row("total", 6, 5, 1, 0, 0), ""},
      {"only in A", base(), without(base(), 2),
       key_columns(6, "T", 3) + "  only in A: pair 3 at byte 208\n",
       count_row("total", 5, 5, 0, 1, 0), ""},
      {"only in B", base(), plus(base(), grid(12, "V", 1)),
       key_columns(12, "V", 1) + "  only in B: pair 7 at byte 624\n",
       count_row("total", 6, 6, 0, 0, 1), ""},
      {"a name missing from a step of A", without(base(), 4), base(),
       key_columns(12, "T", 1) + "  only in B: pair 5 at byte 416\n",
       count_row("total", 5, 5, 0, 0, 1), ""},
      {"auxiliary word", base(), with(base(), 5, grid(12, "U", 1, 5)),
       key_columns(12, "U", 1) +
           "  labels differ: A 3 x 1, aux 0, packing 1; B 3 x 1, aux 5, packing 1\n",
       count_row("total", 6, 5, 1, 0, 0), ""},
      {"data lengths", base(), with(base(), 3, longer),
       key_columns(6, "U", 1) +
           "  labels differ: A 3 x 1, aux 0, packing 1; B 4 x 1, aux 0, packing 1\n" +
           key_columns(6, "U", 1) + "  data of different lengths: 6 words in A, 8 in B\n",
       count_row("total", 6, 5, 1, 0, 0), ""},
      {"a repeated key", base(), plus(base(), grid(6, "T", 1)),
       key_columns(6, "T", 1) + "  occurrence 2, only in B: pair 7 at byte 624\n",
       count_row("total", 6, 6, 0, 0, 1),
       "compared by index: B is not in merge order: pair 7 at byte 624: step 6 after step 12\n"},
      {"names of a step in another order", base(),
       {grid(6, "U", 1), grid(6, "T", 1), grid(6, "T", 2), grid(6, "T", 3), grid(12, "T", 1),
        grid(12, "U", 1)},
       "", count_row("total", 6, 6, 0, 0, 0),
       "compared by index: the names of step 6 stand in another order in A and B\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_file(dir / "a.rec", file_of(c.a));
    write_file(dir / "b.rec", file_of(c.b));
    const test::Run run = run_diff({"a.rec", "b.rec"}, dir.path());
    // The expected status is derived from the detail, so the case with names in another order must
    // end with 0 although it is compared by index.
    EXPECT_EQ(run.status, c.detail.empty() ? 0 : 1) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(detail_of(run.out), c.detail);
    // The leading newline ties the row to the start of a line, so the text cannot match in the
    // middle of another one.
    EXPECT_NE(run.out.find("\n" + c.total), std::string::npos) << run.out;
    const std::string files = "B: b.rec: " + std::to_string(c.b.size()) + " pairs read, little-endian\n";
    const std::size_t after = run.out.find(files);
    // The check must stop the test here: without a found position the substr below would start at
    // a meaningless place.
    ASSERT_NE(after, std::string::npos) << run.out;
    // Everything after the line of B is compared, so a case with empty notes also proves that no
    // note was printed, that is, that no index was reported.
    EXPECT_EQ(run.out.substr(after + files.size()),
              c.notes + (c.detail.empty() ? "identical\n" : "differ\n"));
  }
}

TEST(DiffReport, MaxLimitsTheLinesOfDetailAndCountsTheRest) {
  ScratchDir dir;
  write_file(dir / "a.rec", file_of(base()));
  // The fourth argument is the auxiliary word, so all three pairs of B differ from A in their
  // labels. The other three pairs of A are missing from B, which makes six differences: --max 2
  // leaves 4 unshown and --max=0 leaves 6.
  write_file(dir / "b.rec", file_of({grid(6, "T", 1, 1), grid(6, "T", 2, 1), grid(6, "T", 3, 1)}));
  const test::Run two = run_diff({"--max", "2", "a.rec", "b.rec"}, dir.path());
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(detail_of(two.out),
            key_columns(6, "T", 1) +
                "  labels differ: A 3 x 1, aux 0, packing 1; B 3 x 1, aux 1, packing 1\n" +
                key_columns(6, "T", 2) +
                "  labels differ: A 3 x 1, aux 0, packing 1; B 3 x 1, aux 1, packing 1\n"
                "(4 more differences not shown: --max 2)\n");
  const test::Run none = run_diff({"--max=0", "a.rec", "b.rec"}, dir.path());
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(detail_of(none.out), "(6 more differences not shown: --max 0)\n");
  // The limit cuts the detail only: the table still counts all three differing pairs and the three
  // only in A, and the status stays 1.
  EXPECT_NE(none.out.find(count_row("total", 3, 0, 3, 3, 0)), std::string::npos) << none.out;
}

// A small pseudo-random shuffle, the same on every run.
std::vector<PairSpec> shuffled(std::vector<PairSpec> pairs, unsigned seed) {
  // Walks from the end and swaps each place with one at or before it, since the remainder by i
  // lies in 0 to i - 1. An empty list or one of a single pair is returned as it is.
  for (std::size_t i = pairs.size(); i > 1; --i) {
    // Unsigned arithmetic wraps by definition, so overflow is harmless here and the sequence
    // depends on the seed alone. The shift below drops the low bits, which repeat after a short
    // period in a generator of this kind.
    seed = seed * 1103515245u + 12345u;
    std::swap(pairs[i - 1], pairs[(seed >> 8) % i]);
  }
  return pairs;
}

std::vector<PairSpec> sorted(std::vector<PairSpec> pairs) {
  // The key is step, name, level and kind, in that order. The sort must be stable: pairs with the
  // same key keep their order in the file, and with it their occurrence numbers.
  std::stable_sort(pairs.begin(), pairs.end(), [](const PairSpec& x, const PairSpec& y) {
    return std::tie(x.label.step, x.label.name, x.label.level, x.label.kind) <
           std::tie(y.label.step, y.label.name, y.label.level, y.label.kind);
  });
  return pairs;
}

// Where a pair stands differs between a file and its sorted copy; the rest
// of the report does not.
std::string without_places(const std::string& report) {
  // "only in B: pair 7 at byte 624" becomes "only in B". The second replacement takes out the
  // whole line of the index note with its newline, so a report with the note can equal one without
  // it.
  std::string text = std::regex_replace(report, std::regex(": pair [0-9]+ at byte [0-9]+"), "");
  return std::regex_replace(text, std::regex("compared by index: [^\n]*\n"), "");
}

TEST(DiffReport, FilesOutOfMergeOrderGiveTheReportOfSortedCopies) {
  std::vector<PairSpec> a, b;
  // Five steps of three names at three levels make 45 pairs in merge order, nine for each step.
  // Index 4 is therefore T at step 6, level 2, and index 10 is PS at step 12, level 2.
  for (std::int32_t step = 6; step <= 30; step += 6) {
    for (const char* name : {"PS", "T", "U"}) {
      for (std::int32_t level = 1; level <= 3; ++level) {
        a.push_back(grid(step, name, level));
        b.push_back(grid(step, name, level));
      }
    }
  }
  b[4] = with_word(b[4], 3, 77);
  b[10].label.aux = 2;
  // Erased after the two changes above, whose indices it would not move in any case, as 20 lies
  // behind them. It is PS at step 18, level 3, which A then holds alone; the pair of step 36 is in
  // B alone.
  b.erase(b.begin() + 20);
  b.push_back(grid(36, "T", 1));
  // The added pair is equal to the one already there, so it does not matter which of the two the
  // shuffle puts first: the report gives one of them as the second occurrence, only in A.
  a.push_back(grid(12, "T", 2));  // a key twice in A
  ScratchDir dir;
  write_file(dir / "a.rec", file_of(shuffled(a, 1)));
  write_file(dir / "b.rec", file_of(shuffled(b, 2)));
  write_file(dir / "sa.rec", file_of(sorted(a)));
  write_file(dir / "sb.rec", file_of(sorted(b)));
  const test::Run mixed = run_diff({"a.rec", "b.rec"}, dir.path());
  const test::Run in_order = run_diff({"sa.rec", "sb.rec"}, dir.path());
  EXPECT_EQ(mixed.status, 1) << mixed.err;
  EXPECT_EQ(in_order.status, 1) << in_order.err;
  EXPECT_NE(mixed.out.find("compared by index: "), std::string::npos);
  // The sorted copies hold the key that A repeats as well: by index too.
  EXPECT_NE(in_order.out.find("compared by index: A is not in merge order"), std::string::npos);
  std::string expected = without_places(in_order.out);
  // The names of the files are the last thing that differs: "A: sa.rec" becomes "A: a.rec", and
  // likewise for B.
  expected = std::regex_replace(expected, std::regex("(A|B): s(a|b).rec"), "$1: $2.rec");
  EXPECT_EQ(without_places(mixed.out), expected);
  // Guards the comparison above against passing on two reports that both lack their detail.
  EXPECT_FALSE(detail_of(mixed.out).empty());

  // Without the repeated key the sorted copies stream, with the same report.
  a.pop_back();
  // shuffled and sorted work on copies, so the pair just taken off is the repeated key added last.
  // Only the files of A are written again; those of B still serve.
  write_file(dir / "a.rec", file_of(shuffled(a, 3)));
  write_file(dir / "sa.rec", file_of(sorted(a)));
  const test::Run mixed2 = run_diff({"a.rec", "b.rec"}, dir.path());
  const test::Run streamed = run_diff({"sa.rec", "sb.rec"}, dir.path());
  EXPECT_EQ(streamed.out.find("compared by index"), std::string::npos) << streamed.out;
  expected = std::regex_replace(without_places(streamed.out), std::regex("(A|B): s(a|b).rec"),
                                "$1: $2.rec");
  EXPECT_EQ(without_places(mixed2.out), expected);
}

TEST(DiffReport, TheSamePairsInTheOtherByteOrderAreIdentical) {
  ScratchDir dir;
  write_file(dir / "a.rec", file_of(base()));
  write_file(dir / "b.be", other_order(file_of(base())));
  // Index 4 is word 5, the one that holds 6025 in the unchanged pair.
  write_file(dir / "c.be", other_order(file_of(with(base(), 1, with_word(grid(6, "T", 2), 4, 1)))));
  const test::Run same = run_diff({"a.rec", "b.be"}, dir.path());
  EXPECT_EQ(same.status, 0) << same.err;
  const std::string tail =
      "A: a.rec: 6 pairs read, little-endian\n"
      "B: b.be: 6 pairs read, big-endian\n"
      "the byte orders differ (A little-endian, B big-endian): the pairs are compared as the "
      "numbers they hold\n";
  // Besides the pairs, the note on the byte orders is checked to stand between the file lines and
  // the verdict.
  EXPECT_TRUE(same.out.ends_with(tail + "identical\n")) << same.out;
  // Words are compared as numbers, and shown so.
  const test::Run differ = run_diff({"c.be", "a.rec"}, dir.path());
  EXPECT_EQ(differ.status, 1);
  // c.be is A this time. Its word is stored as the bytes 00 00 00 01; shown as raw little-endian
  // bytes it would be 0x01000000, so the expected 0x00000001 proves that the order was taken into
  // account.
  EXPECT_EQ(detail_of(differ.out), key_columns(6, "T", 2) +
                                       "  data differ in 1 of 6 words, the first word 5: A "
                                       "0x00000001, B " + hex(6025) + "\n");
  // Both in the other byte order.
  const test::Run both = run_diff({"b.be", "b.be"}, dir.path());
  // The note is about a difference between the two inputs, so two big-endian files do not bring it
  // up.
  EXPECT_EQ(both.status, 0);
  EXPECT_EQ(both.out.find("byte orders differ"), std::string::npos);
}

TEST(DiffReport, ASelectionComparesOnlyThePairsItTakes) {
  ScratchDir dir;
  write_file(dir / "a.rec", file_of(base()));
  // The only change is in T at step 6, so the selection of U must not see it, while the selection
  // of T must.
  write_file(dir / "b.rec", file_of(with(base(), 0, with_word(grid(6, "T", 1), 0, 5))));
  const test::Run u = run_diff({"--name", "U", "a.rec", "b.rec"}, dir.path());
  EXPECT_EQ(u.status, 0) << u.err;
  EXPECT_EQ(u.out, kNamesHead + count_row("U", 2, 2, 0, 0, 0) + count_row("total", 2, 2, 0, 0, 0) +
                       "A: a.rec: 6 pairs read, 4 not selected, little-endian\n"
                       "B: b.rec: 6 pairs read, 4 not selected, little-endian\n"
                       "identical\n");
  // ":1" leaves the lower end of the range open. With the name T it takes level 1 of steps 6 and
  // 12: two pairs compared, of which the one at step 6 differs.
  const test::Run t = run_diff({"--name=T", "--level", ":1", "a.rec", "b.rec"}, dir.path());
  EXPECT_EQ(t.status, 1);
  EXPECT_NE(t.out.find(count_row("total", 2, 1, 1, 0, 0)), std::string::npos) << t.out;

  // A selection that takes nothing is refused; --allow-empty accepts it.
  const test::Run none = run_diff({"--name", "t", "a.rec", "b.rec"}, dir.path());
  EXPECT_EQ(none.status, 4);
  // Nothing goes to standard output, not even an empty table, so a refused selection cannot be
  // taken for a report.
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err,
            "twine-diff: --name \"t\" matched no pair of any input: the inputs hold the names T, U "
            "(names compare as written, case included)\n"
            "twine-diff: nothing selected: the selection took no pair of any input; nothing was "
            "compared; correct the lists, or give --allow-empty to accept an empty result\n");
  const test::Run allowed = run_diff({"--name", "t", "--allow-empty", "a.rec", "b.rec"}, dir.path());
  EXPECT_EQ(allowed.status, 0);
  EXPECT_NE(allowed.out.find(count_row("total", 0, 0, 0, 0, 0)), std::string::npos);
  // An item that met nothing beside others that did is a warning.
  const test::Run warned = run_diff({"--name", "U,V", "a.rec", "b.rec"}, dir.path());
  // U was met and its pairs are equal, so the status stays 0; the unmatched V shows on standard
  // error alone.
  EXPECT_EQ(warned.status, 0);
  EXPECT_EQ(warned.err,
            "twine-diff: warning: --name \"V\" matched no pair of any input: the inputs hold the "
            "names T, U (names compare as written, case included)\n");
}

// The examples of twine-diff(1) run as written, on an old and a new result.
TEST(DiffReport, TheExamplesOfTheManualPageRun) {
  const std::string page = read_file(std::string(TWINE_SOURCE_DIR) + "/man/twine-diff.1");
  const std::size_t start = page.find(".SH EXAMPLES\n.nf\n");
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = page.find(".fi\n", start);
  // 17 is the length of the marker searched for above, 13 characters for the heading line and 4
  // for the .nf line. The text ends just before .fi, so the last example keeps its newline, which
  // the loop below uses to find the end of each line.
  std::string examples = page.substr(start + 17, end - start - 17);
  examples = std::regex_replace(examples, std::regex(R"(\\-)"), "-");
  ScratchDir dir;
  write_file(dir / "old.rec", file_of(base()));
  // The auxiliary word of one pair differs, so comparing old and new gives status 1, and the saved
  // JSON can be checked for "differ" at the end.
  write_file(dir / "new.rec", file_of(with(base(), 5, grid(12, "U", 1, 5))));
  // -k keeps new.rec beside its compressed copy, so the examples can name either.
  ASSERT_EQ(run_shell("gzip -k new.rec", dir.path()).status, 0);
  std::size_t lines = 0;
  for (std::size_t at = 0; at < examples.size(); ++lines) {
    const std::size_t eol = examples.find('\n', at);
    const std::string line = examples.substr(at, eol - at);
    at = eol + 1;
    SCOPED_TRACE(line);
    // A shell function with the program's name lets each line run as printed, with the command
    // under test behind it. "$@" passes the arguments on unsplit. All lines share one folder, so
    // files they write remain for the checks after the loop.
    const test::Run run =
        run_shell("twine-diff() { " + diff_command() + " \"$@\"; }\n" + line, dir.path());
    // 0 and 1 are both good ends, identical or differ; higher statuses are errors.
    EXPECT_LE(run.status, 1);
    EXPECT_EQ(run.err, "");
  }
  // The exact count catches a section that was cut short or read as empty, for which the loop
  // would pass without running anything. It must be changed along with the page.
  EXPECT_EQ(lines, 6u);
  EXPECT_NE(read_file(dir / "diff.json").find("\"result\": \"differ\""), std::string::npos);
}

}  // namespace
}  // namespace twine::test
