// The streaming walk held to its plain twin, the comparison by index: on
// files in and out of merge order, with pairs missing, changed, repeated
// and of other kinds, both find the same differences and counts; where both
// files are sorted they report them in the same order, and the walk streams
// wherever the files let it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "merge/input.h"
#include "support/scratch.h"
#include "tools/diff/diff_compare.h"
#include "tools/diff/diff_text.h"
#include "unitio/units.h"

namespace twine::test {
namespace {

struct Spec {
  Label label;
  std::int32_t changed = -1;  // a data word set to 99, -1 for none
};

std::string file_of(const std::vector<Spec>& specs) {
  std::string bytes;
  for (const Spec& s : specs) {
    std::vector<std::int32_t> words(static_cast<std::size_t>(data_words(s.label)));
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = s.label.step * 100 + static_cast<std::int32_t>(i);
    if (s.changed >= 0) words[static_cast<std::size_t>(s.changed) % words.size()] = 99;
    bytes += label_record(s.label) + record_words(words);
  }
  return bytes;
}

struct Found {
  std::vector<std::string> lines;
  std::string counts;  // per name and in all
  bool by_index = false;
  CompareEnd end = CompareEnd::done;
};

Found compare(const ScratchDir& dir, bool force_index) {
  static std::int32_t buf_a[kBufferWords], buf_b[kBufferWords];
  units_close_all();
  units_start();
  DiffInput a(1, dir / "a.rec", buf_a), b(2, dir / "b.rec", buf_b);
  EXPECT_TRUE(a.open() && b.open());
  Selection all;
  SelectionTally tally(all);
  DiffReport report(1000);
  const CompareOutcome out = compare_files(a, b, tally, {false, true, force_index}, report);
  Found f;
  f.end = out.end;
  f.by_index = out.by_index;
  for (const Difference& d : report.shown()) f.lines.push_back(difference_line(d));
  for (const NameCounts& c : report.names()) {
    f.counts += std::to_string(c.name) + ":" + std::to_string(c.compared) + "," +
                std::to_string(c.identical) + "," + std::to_string(c.differing) + "," +
                std::to_string(c.only_in_a) + "," + std::to_string(c.only_in_b) + " ";
  }
  return f;
}

// Compares the two files both ways; the differences as the walk found them.
Found both_ways(const ScratchDir& dir, const std::vector<Spec>& a, const std::vector<Spec>& b) {
  write_file(dir / "a.rec", file_of(a));
  write_file(dir / "b.rec", file_of(b));
  const Found walk = compare(dir, false);
  const Found plain = compare(dir, true);
  EXPECT_EQ(walk.end, CompareEnd::done);
  EXPECT_EQ(plain.end, CompareEnd::done);
  EXPECT_TRUE(plain.by_index);
  EXPECT_EQ(walk.counts, plain.counts);
  std::vector<std::string> x = walk.lines, y = plain.lines;
  std::sort(x.begin(), x.end());
  std::sort(y.begin(), y.end());
  EXPECT_EQ(x, y);
  return walk;
}

Spec g(std::int32_t step, const char* name, std::int32_t level, const char* kind = "GRID") {
  return {Label{kind, step, name, level, 2, 1, 0, 1}};
}

TEST(WalkTwin, TheWalkStreamsWhereverTheFilesLetIt) {
  const std::vector<Spec> two_steps = {g(1, "U", 1), g(1, "U", 2), g(1, "T", 1),
                                       g(2, "U", 1), g(2, "U", 2), g(2, "T", 1)};
  auto without = [&](std::size_t at) {
    std::vector<Spec> v = two_steps;
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
    return v;
  };
  std::vector<Spec> changed = two_steps;
  changed[4].changed = 1;
  changed[5].label.aux = 3;
  std::vector<Spec> other_kind = two_steps;
  other_kind[2].label.kind = "SPEC";
  struct Case {
    const char* what;
    std::vector<Spec> a, b;
    bool by_index;
  } cases[] = {
      {"identical, names not in the order of their characters", two_steps, two_steps, false},
      {"changed words and labels", two_steps, changed, false},
      {"a name missing from the second step of A", without(5), two_steps, false},
      {"a name missing from the second step of B", two_steps, without(3), false},
      {"a level missing", without(1), without(4), false},
      {"another kind of one key", two_steps, other_kind, false},
      {"an empty file", {}, two_steps, false},
      {"the names of a step in another order",
       two_steps, {g(1, "T", 1), g(1, "U", 1), g(1, "U", 2), g(2, "U", 1), g(2, "U", 2), g(2, "T", 1)},
       true},
      {"a key repeated", two_steps, {g(1, "U", 1), g(1, "U", 1), g(1, "T", 1)}, true},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(both_ways(dir, c.a, c.b).by_index, c.by_index);
  }
}

// Files of a few steps, names and levels, each in merge order with its own
// order of names, then changed: pairs dropped, words and labels changed,
// kinds changed, keys repeated, and at times shuffled whole.
std::vector<Spec> random_file(std::mt19937& rng, const std::vector<Spec>& from, bool mutate) {
  std::vector<Spec> out;
  std::uniform_int_distribution<int> percent(0, 99);
  for (const Spec& s : from) {
    if (mutate && percent(rng) < 12) continue;
    Spec t = s;
    if (mutate && percent(rng) < 10) t.changed = percent(rng) % 2;
    if (mutate && percent(rng) < 5) t.label.aux = 1;
    if (mutate && percent(rng) < 5) t.label.dim1 = 3;
    if (mutate && percent(rng) < 4) t.label.kind = "SPEC";
    out.push_back(t);
    if (mutate && percent(rng) < 3) out.push_back(t);
  }
  if (mutate && percent(rng) < 25) std::shuffle(out.begin(), out.end(), rng);
  return out;
}

std::vector<Spec> ordered_pairs(std::mt19937& rng) {
  std::vector<const char*> names = {"T", "U", "PS"};
  std::vector<Spec> out;
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int step = 1; step <= steps; ++step) {
    if (rng() % 3 == 0) std::shuffle(names.begin(), names.end(), rng);
    for (const char* name : names) {
      for (std::int32_t level = 1; level <= 2; ++level) out.push_back(g(step * 6, name, level));
    }
  }
  return out;
}

TEST(WalkTwin, BothWaysFindTheSameOnRandomFiles) {
  std::mt19937 rng(20240527);
  ScratchDir dir;
  int streamed = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<Spec> pairs = ordered_pairs(rng);
    const std::vector<Spec> a = random_file(rng, pairs, round % 3 != 0);
    const std::vector<Spec> b = random_file(rng, pairs, true);
    streamed += both_ways(dir, a, b).by_index ? 0 : 1;
  }
  // The walk itself was held to the index, not only its fallback.
  EXPECT_GT(streamed, 50);
}

TEST(WalkTwin, SortedFilesAreReportedInOneOrderBothWays) {
  std::vector<Spec> a = {g(6, "PS", 1), g(6, "T", 1), g(6, "T", 2), g(6, "U", 1), g(12, "T", 1)};
  std::vector<Spec> b = {g(6, "PS", 2), g(6, "T", 1), g(6, "T", 2, "SPEC"), g(6, "U", 1),
                         g(12, "U", 1)};
  b[1].changed = 0;
  ScratchDir dir;
  const Found walk = both_ways(dir, a, b);
  EXPECT_FALSE(walk.by_index);
  EXPECT_EQ(walk.lines, compare(dir, true).lines);
  EXPECT_EQ(walk.lines.size(), 7u);
}

}  // namespace
}  // namespace twine::test
