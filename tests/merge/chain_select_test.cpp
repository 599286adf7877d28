// The merge of many inputs read through a selection: on generated sets of
// inputs (ordered or not, repeated pairs, damaged and empty files), each
// path through the filter lists the events, counts and output of the plain
// chain over the files filtered first, and the pairs read are those skipped,
// merged and dropped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "merge/chain_paths.h"
#include "merge/input.h"
#include "support/scratch.h"
#include "tools/chain/chain_selection.h"
#include "tools/common/options/selection.h"
#include "unitio/units.h"

namespace twine::test {
namespace {

constexpr std::int32_t kWholeUnit = 90;

// A random selection of the names, kinds, levels and steps the sets use:
// mostly one or two keys, a list of one or two items each, ranges with
// either end open, now and then one that takes nothing.
Selection draw_selection(SetMaker& make) {
  static const char* const kNames[] = {"T", "U", "P", "Q", "R", "S", "NONE"};
  static const char* const kKinds[] = {"GRID", "CHAR", "GRID,CHAR", "LABL"};
  auto range = [&make](int lo, int hi) {
    const int a = make.pick(lo, hi);
    const int b = make.pick(a, hi);
    switch (make.pick(0, 3)) {
      case 0: return std::to_string(a);
      case 1: return std::to_string(a) + ":" + std::to_string(b);
      case 2: return std::to_string(a) + ":";
      default: return ":" + std::to_string(b);
    }
  };
  Selection s;
  while (s.takes_all()) {
    std::string problem;
    if (make.chance(50)) {
      std::string list = kNames[make.pick(0, 6)];
      if (make.chance(40)) list += std::string(",") + kNames[make.pick(0, 5)];
      problem += add_selection(s, SelectKey::name, list);
    }
    if (make.chance(20)) problem += add_selection(s, SelectKey::kind, kKinds[make.pick(0, 3)]);
    if (make.chance(35)) {
      std::string list = range(-1, 3);
      if (make.chance(30)) list += "," + range(-1, 3);
      problem += add_selection(s, SelectKey::level, list);
    }
    if (make.chance(35)) problem += add_selection(s, SelectKey::step, range(-1, 5));
    EXPECT_EQ(problem, "");
  }
  return s;
}

class ChainSelect : public ChainPaths {
 protected:
  // The file of the pairs of `bytes` that `s` takes, as the reader reads
  // them, then unchanged whatever the reader stops at (a damaged pair and
  // all after it): what a user would get by filtering the file first.
  std::string filtered(const std::string& bytes, const Selection& s) {
    fresh_units();
    write_file(dir / "whole", bytes);
    EXPECT_EQ(unit_open(kWholeUnit, dir / "whole", UnitForm::unformatted, UnitStatus::must_exist,
                        UnitPosition::at_start, take_errors),
              kDone);
    Buffers buffers(1);
    Input in{kWholeUnit, buffers.buffer(0)};
    std::string kept;
    std::size_t at = 0;
    // A pair read whole ends where the unit stands after it, records in
    // pieces included.
    while (read_next(in) == ReadNext::pair) {
      const auto end = static_cast<std::size_t>(unit_position(kWholeUnit));
      if (s.takes(in.buf)) kept.append(bytes, at, end - at);
      at = end;
      in.read = true;
    }
    return kept + bytes.substr(at);
  }

  // Runs both paths through the selection and the plain chain over the
  // files filtered first; expects the same events, counts and output, and
  // every pair read skipped, merged or dropped. Returns the run through the
  // selection.
  RunResult expect_filtered_first(const std::vector<std::string>& files, const Selection& s) {
    std::vector<std::string> pre;
    for (const std::string& f : files) pre.push_back(filtered(f, s));
    write_inputs(files);
    write_inputs(pre, "pre");
    SelectionTally tally(s);
    const PairFilter filter = selection_filter(tally);
    const RunResult plain = run(Path::plain, "in", filter);
    const RunResult tree = run(Path::tree, "in", filter);
    const RunResult first = run(Path::plain, "pre");
    EXPECT_EQ(tree.listing, plain.listing) << first_difference(tree.listing, plain.listing);
    EXPECT_EQ(plain.listing, first.listing) << first_difference(plain.listing, first.listing);
    EXPECT_TRUE(tree.output == plain.output && plain.output == first.output)
        << "outputs of " << tree.output.size() << ", " << plain.output.size() << " and "
        << first.output.size() << " bytes";
    for (std::size_t k = 0; k < files.size() && k < plain.counts.size(); ++k) {
      SCOPED_TRACE("input " + std::to_string(k + 1));
      const InputCounts& c = plain.counts[k];
      const InputCounts& t = tree.counts[k];
      EXPECT_EQ(c.read, c.skipped + c.merged + c.dropped);
      EXPECT_EQ(c.read, first.counts[k].read + c.skipped);
      EXPECT_EQ(first.counts[k].skipped, 0);
      EXPECT_TRUE(t.read == c.read && t.skipped == c.skipped && t.merged == c.merged &&
                  t.dropped == c.dropped);
    }
    return plain;
  }
};

TEST_F(ChainSelect, GeneratedSetsThroughASelectionGiveTheMergeOfTheFilteredFiles) {
  const SetShape shapes[] = {
      {"few inputs, shared labels, every kind of damage", 2, 8, 4, 3, 12, 30, 10, 35, 10},
      {"many inputs, disordered, shared labels", 20, 48, 6, 4, 8, 60, 10, 20, 10},
      {"one or two steps, many names", 2, 24, 2, 6, 10, 20, 5, 10, 5},
      {"inputs ending early or empty", 2, 32, 8, 3, 2, 30, 20, 30, 40},
      {"one input", 1, 1, 6, 4, 16, 30, 10, 30, 5},
  };
  int pairs = 0, skipped = 0, damaged = 0, drops = 0;
  for (const SetShape& shape : shapes) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE(std::string(shape.what) + ", seed " + std::to_string(seed));
      SetMaker make(seed);
      const std::vector<std::string> files = make.set(shape);
      const RunResult r = expect_filtered_first(files, draw_selection(make));
      if (HasFailure()) return;
      pairs += r.pairs;
      damaged += r.damaged;
      drops += r.drops;
      for (const InputCounts& c : r.counts) skipped += c.skipped;
    }
  }
  // The sets reach what they are made for.
  EXPECT_GT(pairs, 300);
  EXPECT_GT(skipped, 1500);
  EXPECT_GT(drops, 300);
  EXPECT_GT(damaged, 100);
}

// The floor an input leaves for input 2's pairs: after skipped pairs at its
// end, the last pair it gave (step 2, not the step 7 or 9 skipped); after a
// damaged pair, selected or not, that pair's label, as in the filtered file.
TEST_F(ChainSelect, AnInputEndingOnSkippedOrDamagedPairsLeavesTheFloorOfTheFilteredFile) {
  auto p = [](std::int32_t step, const char* name, int aux) {
    Label l;
    l.step = step;
    l.name = name;
    l.level = 1;
    l.aux = aux;
    l.dim1 = 2;
    return l;
  };
  const std::string later = pair(p(1, "T", 2)) + pair(p(3, "T", 2)) + pair(p(6, "T", 2));
  Label damaged = p(5, "U", 1);
  damaged.dim1 = 3;
  const std::string cut = pair(damaged).substr(0, pair(damaged).size() - 6);
  struct Case {
    const char* what;
    std::string in1;
  } cases[] = {
      {"skipped pairs at the end", pair(p(2, "T", 1)) + pair(p(4, "U", 1)) + pair(p(7, "U", 1))},
      {"only skipped pairs", pair(p(4, "U", 1)) + pair(p(9, "U", 1))},
      {"a damaged pair not selected", pair(p(2, "T", 1)) + cut + pair(p(8, "T", 1))},
      {"a label record cut short after a skipped pair",
       pair(p(2, "T", 1)) + pair(p(7, "U", 1)) + label_record(p(8, "T", 1)).substr(0, 30)},
  };
  Selection s;
  ASSERT_EQ(add_selection(s, SelectKey::name, "T"), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_filtered_first({c.in1, later}, s);
  }
}

}  // namespace
}  // namespace twine::test
