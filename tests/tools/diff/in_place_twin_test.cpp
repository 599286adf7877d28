// The pairs taken where they lie in the read-ahead held to the plain scan:
// two files compared with both read each way give the same report, text
// and JSON, the same end and the same damage, on whole, damaged and
// compressed files, in either byte order, with keys repeated, labels and
// lengths differing, a selection and --brief.
#include <gtest/gtest.h>

#include "e2e/diff_fixture.h"
#include "merge/input.h"
#include "support/scratch.h"
#include "tools/common/pairs/input_unit.h"
#include "tools/diff/diff_compare.h"
#include "tools/diff/diff_json.h"
#include "tools/diff/diff_text.h"
#include "unitio/units.h"

namespace twine::test {
namespace {

// Compares the same two files twice, once with pairs taken in place and once by the plain scan,
// and requires the same result from both. compare() does one such run and gathers what it shows
// into an Outcome, and the first test sets the two Outcomes side by side for each pair of files
// and each way of comparing. The second test looks at a single input and checks which pairs really
// are taken in place, since the first would pass even if none were. The runs share these buffers
// and units 1 and 2, so the units are reset before each run.
std::int32_t buf_a[kBufferWords], buf_b[kBufferWords];

// What a run lets its caller see, kept as plain values because the inputs and the report are gone
// when compare() returns.
struct Outcome {
  std::string text, json, damage;
  CompareEnd end = CompareEnd::done;
  Side side = Side::a;
};

// Gives "-" for an input without damage, so that damage on one side only still shows which side it
// was.
std::string damage_of(const DiffInput& in) {
  if (!in.damage()) return "-";
  const DiffDamage& d = *in.damage();
  return std::string(damage_kind_name(d.kind)) + " " + place_text(d.at) + ": " + d.what + " / " +
         d.hint;
}

Outcome compare(const ScratchDir& dir, bool in_place, const Selection& sel,
                const CompareOptions& o) {
  units_close_all();
  units_start();
  read_as_the_file_shows(1);
  read_as_the_file_shows(2);
  DiffInput a(1, dir / "a.rec", buf_a), b(2, dir / "b.rec", buf_b);
  a.read_in_place(in_place);
  b.read_in_place(in_place);
  // This is EXPECT because ASSERT returns without a value, which a function returning an Outcome
  // cannot do. If a fails to open, b is not tried.
  EXPECT_TRUE(a.open() && b.open());
  SelectionTally tally(sel);
  constexpr std::int64_t kMax = 3;  // fewer than some cases find: the rest counted
  DiffReport report(kMax);
  const CompareOutcome out = compare_files(a, b, tally, o, report);
  const bool done = out.end == CompareEnd::done;
  Outcome r;
  r.end = out.end;
  r.side = out.side;
  r.text = report_text({report, a, b, out});
  // The JSON gets the report only when the comparison ran to its end, and status 0 only when it
  // also found no difference; the text above gets the report either way.
  r.json = diff_json({a, b, done ? &report : nullptr, &out, done && !report.differs() ? 0 : 1,
                      o.allow_damaged, false, kMax});
  r.damage = damage_of(a) + " | " + damage_of(b);
  return r;
}

// Takes the file by value, so the caller's base stays whole for the next case.
std::string poke(std::string file, std::size_t at, char byte) {
  file[at] = byte;
  return file;
}

// The file as gzip compresses it.
std::string gzipped(const ScratchDir& dir, const std::string& file) {
  write_file(dir / "plain", file);
  EXPECT_EQ(run_shell("gzip -c < plain > plain.gz", dir.path()).status, 0);
  return read_file(dir / "plain.gz");
}

TEST(InPlaceTwin, BothWaysOfReadingGiveOneReport) {
  // 27 pairs, with level changing fastest, then name, then step. Index 13 is 9 + 3 + 1: step 12,
  // name T, level 2.
  std::vector<PairSpec> pairs;
  for (std::int32_t step : {6, 12, 18}) {
    for (const char* name : {"U", "T", "PS"}) {
      for (std::int32_t level = 1; level <= 3; ++level) pairs.push_back(grid(step, name, level));
    }
  }
  const std::string base = file_of(pairs);
  // Each edit works on a new copy of the pairs, so the variants do not build on one another.
  auto changed = [&](auto&& edit) {
    std::vector<PairSpec> v = pairs;
    edit(v);
    return file_of(v);
  };
  // Changes the first word of a pair near the start, an inner word in the middle, and the last of
  // the six words in the last pair.
  const std::string words = changed([](std::vector<PairSpec>& v) {
    v[1] = with_word(v[1], 0, 7);
    v[10] = with_word(v[10], 2, 7);
    v[26] = with_word(v[26], 5, 7);
  });
  const std::string labels = changed([](std::vector<PairSpec>& v) {
    v[4].label.aux = 9;
    v[8].label.dim1 = 6;  // data of another length too
  });
  // One pair is taken out of the middle and another added at the end, so each file has a pair the
  // other lacks while both still hold 27.
  const std::string missing = changed([](std::vector<PairSpec>& v) {
    v.erase(v.begin() + 13);
    v.push_back(grid(24, "T", 1));
  });
  // The copy goes in right before the original, so the same key comes twice in a row.
  const std::string repeated = changed([](std::vector<PairSpec>& v) { v.insert(v.begin() + 5, v[5]); });
  const std::string unordered = changed([](std::vector<PairSpec>& v) { std::swap(v[3], v[20]); });
  // Pair 6 (from 1) starts at byte 520: its label's fields, its two
  // records' length fields.
  constexpr std::size_t p6 = 5 * kPairBytes;
  ScratchDir dir;
  const std::string packed = gzipped(dir, base);
  // A pair is 104 bytes: 72 for the label record (4 + 64 + 4) and 32 for the data record (4 + 24 +
  // 4). From p6, the label's trailing length is therefore at 68 and the data's two length fields
  // are at 72 and 100. Writing 28 at 72 claims seven words where the label says six.
  const struct Case {
    const char* what;
    std::string a, b;
  } cases[] = {
      {"identical", base, base},
      {"words changed", base, words},
      {"labels and lengths differ", labels, base},
      {"pairs in one file only", base, missing},
      {"a key repeated", base, repeated},
      {"out of merge order", unordered, base},
      {"the other byte order", base, other_order(base)},
      {"the other byte order, words changed", other_order(words), base},
      {"a kind not blank after 4 characters", base, poke(base, p6 + 8, 'X')},
      {"a step beyond 32 bits", base, poke(base, p6 + 12, 1)},
      {"a label's trailing length unlike its leading one", poke(base, p6 + 68, 0x41), base},
      {"a data record longer than its label says", base, poke(base, p6 + 72, 28)},
      {"a data record's trailing length unlike its leading one", base, poke(base, p6 + 100, 9)},
      {"a packing density out of range", base, poke(base, p6 + 64, 40)},
      {"cut inside a pair", base, base.substr(0, p6 + 50)},
      {"cut inside a pair, other byte order", other_order(base).substr(0, p6 + 50), base},
      {"compressed", packed, words},
      {"compressed and cut", base, packed.substr(0, packed.size() * 2 / 3)},
  };
  Selection t_only;
  ASSERT_EQ(add_selection(t_only, SelectKey::name, "T"), "");
  Selection late_steps;
  ASSERT_EQ(add_selection(late_steps, SelectKey::step, "12:"), "");
  // No pair is named Q, so both files are read through with nothing to compare.
  Selection nothing;
  ASSERT_EQ(add_selection(nothing, SelectKey::name, "Q"), "");
  const Selection all;
  // Holds its Selection by reference, so the selections above must outlive the table.
  const struct Way {
    const char* what;
    const Selection& sel;
    CompareOptions o;
  } ways[] = {
      {"everything", all, {}},
      {"damage allowed", all, {false, true, false}},
      {"brief", all, {true, true, false}},
      {"by index", all, {false, true, true}},
      {"name T", t_only, {false, true, false}},
      {"steps from 12", late_steps, {}},
      {"a selection that takes nothing", nothing, {}},
  };
  for (const Case& c : cases) {
    write_file(dir / "a.rec", c.a);
    write_file(dir / "b.rec", c.b);
    for (const Way& w : ways) {
      SCOPED_TRACE(std::string(c.what) + ", " + w.what);
      // Both runs read the files written once for this case, so only the way of reading can make
      // them differ.
      const Outcome fast = compare(dir, true, w.sel, w.o);
      const Outcome plain = compare(dir, false, w.sel, w.o);
      EXPECT_EQ(fast.end, plain.end);
      EXPECT_EQ(fast.side, plain.side);
      EXPECT_EQ(fast.damage, plain.damage);
      EXPECT_EQ(fast.text, plain.text);
      EXPECT_EQ(fast.json, plain.json);
    }
  }
}

// The twin above is only as good as the fast path is taken: past a file's
// first record, a pair in the host's order is read in place, a damaged one
// is not.
TEST(InPlaceTwin, PairsPastTheFirstAreTakenInPlaceUnlessDamagedOrInTheOtherOrder) {
  const std::vector<PairSpec> pairs = {grid(6, "T", 1), grid(6, "T", 2), grid(6, "T", 3)};
  const std::string base = file_of(pairs);
  ScratchDir dir;
  // The first pair is expected not to be in place in any row, so it takes the second and third to
  // show the difference. In the damaged row taken has two entries, because the third call gives
  // damaged and adds none.
  const struct Case {
    const char* what;
    std::string file;
    bool in_place;
    std::vector<bool> taken;  // per pair read, whether it was taken in place
    ReadState last;
  } cases[] = {
      {"whole", base, true, {false, true, true}, ReadState::end},
      {"read plainly", base, false, {false, false, false}, ReadState::end},
      {"the other byte order", other_order(base), true, {false, false, false}, ReadState::end},
      {"compressed", gzipped(dir, base), true, {false, true, true}, ReadState::end},
      {"the third pair damaged", poke(base, 2 * kPairBytes + 8, 'X'), true, {false, true},
       ReadState::damaged},
  };
  const Selection all;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "a.rec", c.file);
    units_close_all();
    units_start();
    read_as_the_file_shows(1);
    DiffInput in(1, dir / "a.rec", buf_a);
    in.read_in_place(c.in_place);
    ASSERT_TRUE(in.open());
    SelectionTally tally(all);
    std::vector<bool> taken;
    ReadState s;
    while ((s = in.next(tally)) == ReadState::pair) taken.push_back(in.file_bytes().at != nullptr);
    // Comparing whole vectors also checks how many pairs were read before the end or the damage.
    EXPECT_EQ(taken, c.taken);
    EXPECT_EQ(s, c.last);
  }
}

}  // namespace
}  // namespace twine::test
