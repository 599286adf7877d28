// Every cut of a good file reads as the whole pairs before the cut, then
// either a clean end (a cut between pairs) or damage at the next pair.
#include <algorithm>

#include "merge/driver.h"
#include "tools/tool_run.h"
#include "tools/common/pairs/pair_scan.h"
#include "unitio/units.h"

namespace twine::test {
namespace {

// Joins three pairs into one file, then for each length from nothing to the whole file writes that
// much, opens it afresh and scans until no pair comes back. The offsets where the pairs begin
// decide what the scan must report last. A cut at one of them is a clean end, and any other is
// damage placed at the start of the pair it falls in.
TEST_F(ToolRun, EveryCutOfAGoodFileEndsCleanlyOrAsDamageAtTheNextPair) {
  const std::vector<std::string> pairs = {pair({"GRID", 1, "T", 1, 3, 1, 0, 1}),
                                          text_pair({"CHAR", 1, "U", 1, 1, 1, 0, 1}, "ABCDEFGH"),
                                          pair({"SPEC", 2, "T", 1, 5, 1, 0, 4})};
  std::string file;
  // Entry i is where pair i starts and the last entry is the file's size; the leading 0 makes the
  // empty file a clean end.
  std::vector<std::size_t> boundaries = {0};
  for (const std::string& p : pairs) {
    file += p;
    boundaries.push_back(file.size());
  }
  static std::int32_t buf[kBufferWords];
  for (std::size_t cut = 0; cut <= file.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    units_close_all();
    units_start();
    write_file(dir / "f", file.substr(0, cut));
    ASSERT_EQ(unit_open(41, dir / "f", UnitForm::unformatted, UnitStatus::must_exist,
                        UnitPosition::at_start, take_errors),
              kDone);
    // Counts the pairs read, and so is also the index of the next pair's start.
    std::size_t whole = 0;
    Scan s = scan_pair(41, buf, kBufferWords);
    while (s.status == ScanStatus::pair) {
      EXPECT_EQ(s.offset, static_cast<std::int64_t>(boundaries[whole]));
      ++whole;
      s = scan_pair(41, buf, kBufferWords);
    }
    if (std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end()) {
      EXPECT_EQ(s.status, ScanStatus::end) << s.damage;
      EXPECT_EQ(boundaries[whole], cut);
    } else {
      EXPECT_EQ(s.status, ScanStatus::damaged);
      EXPECT_EQ(s.offset, static_cast<std::int64_t>(boundaries[whole]));
      EXPECT_LT(boundaries[whole], cut);
      // The index stays in range: a cut off the boundaries lies before the file's end, so at most
      // two pairs are whole.
      EXPECT_GT(boundaries[whole + 1], cut);
    }
  }
  units_close_all();
  units_start();
}

}  // namespace
}  // namespace twine::test
