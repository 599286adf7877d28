// --check: the first pair out of merge order is reported with its number
// and offset.
#include "tools/tool_run.h"

namespace twine::test {
namespace {

// Builds files from short lists of step, name and level, runs twine-dump --check on them and
// compares status, output and error text. Everything else in the labels is fixed, so merge order
// depends on these three values alone and a pair's offset follows from its number. A second test
// adds --labels to see how far the listing gets before the violation stops it.
struct Key {
  std::int32_t step;
  const char* name;
  std::int32_t level;
};

// Every pair of these files takes 88 bytes: a 1 x 1 label with packing
// density 1 has two data words.
std::string file_of(const std::vector<Key>& keys) {
  std::string bytes;
  // At 88 bytes a pair, pair n starts at 88 * (n - 1), which gives the 176 expected for pair 3 and
  // 352 for pair 5.
  for (const Key& k : keys) bytes += pair({"GRID", k.step, k.name, k.level, 1, 1, 0, 1});
  return bytes;
}

TEST_F(ToolRun, CheckFindsTheFirstPairOutOfMergeOrder) {
  // Steps may not go back, a name's pairs must stand together within a step, and its levels must
  // strictly increase. Names may come in another order in the next step, as U before T in step 7
  // of the good file, and levels start afresh with each name.
  struct Case {
    std::vector<Key> keys;
    std::string problem;   // empty: in order
  } cases[] = {
      {{}, ""},
      {{{-5, "T", 1}, {-5, "T", 2}, {-5, "U", -9}, {0, "T", 0}, {0, "U", 1}, {7, "U", -3}, {7, "T", 1}}, ""},
      {{{6, "T", 1}, {6, "T", 2}, {5, "T", 3}}, "pair 3 at byte 176: step 5 after step 6"},
      {{{6, "T", 1}, {6, "U", 1}, {6, "T", 2}},
       "pair 3 at byte 176: name T again in step 6 after other names"},
      {{{6, "T", 1}, {6, "U", 1}, {7, "U", 1}, {7, "T", 1}, {7, "U", 2}},
       "pair 5 at byte 352: name U again in step 7 after other names"},
      {{{6, "T", 1}, {6, "T", 1}},
       "pair 2 at byte 88: level 1 of name T in step 6 after level 1 (levels must increase)"},
      {{{6, "T", 3}, {6, "T", -2}},
       "pair 2 at byte 88: level -2 of name T in step 6 after level 3 (levels must increase)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    write_file(dir / "f", file_of(c.keys));
    const test::Run run = dump({"--check", "f"});
    if (c.problem.empty()) {
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.out, "f: " + std::to_string(c.keys.size()) + " pairs in merge order\n");
    } else {
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "twine-dump: f: " + c.problem + "\n");
      EXPECT_EQ(run.out, "");
    }
  }
}

TEST_F(ToolRun, CheckWithLabelsListsThePairsUpToTheViolation) {
  write_file(dir / "f", file_of({{6, "T", 1}, {5, "T", 1}, {4, "T", 1}}));
  const test::Run run = dump({"--check", "--labels", "f"});
  EXPECT_EQ(run.status, 1);
  // The pair that breaks the order is itself listed, but the third is not, though its step goes
  // back too: the run stops at the first violation.
  EXPECT_EQ(run.out,
            "# file f\n"
            "pair      1 @          0  GRID         6  T            1     1     1     0     1\n"
            "pair      2 @         88  GRID         5  T            1     1     1     0     1\n");
  EXPECT_EQ(run.err, "twine-dump: f: pair 2 at byte 88: step 5 after step 6\n");
}

}  // namespace
}  // namespace twine::test
