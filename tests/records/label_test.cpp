// The length rule: data length from the label, wrapping arithmetic, and the
// end of the run on a packing density outside 0..32.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "records/label.h"
#include "support/scratch.h"
#include "unitio/units.h"

namespace twine::test {
namespace {

struct LengthCase {
  Label label;
  std::int32_t nwds;
  std::int32_t len;
  std::int32_t npack;
};

Label grid(std::int32_t dim1, std::int32_t dim2, std::int32_t npack, std::string kind = "GRID") {
  Label l;
  l.kind = kind;
  l.dim1 = dim1;
  l.dim2 = dim2;
  l.npack = npack;
  return l;
}

TEST(LengthRule, GivesTheRecordLengthOfEachKindAndDensity) {
  const LengthCase cases[] = {
      {grid(128, 64, 1), 8192, 16400, 1},
      {grid(10, 10, 0), 100, 116, 0},
      {grid(10, 10, 4), 100, 70, 4},
      {grid(10, 10, -4), 100, 70, 4},
      {grid(7, 1, 11), 7, 22, 11},
      {grid(0, 0, 4), 0, 20, 4},
      {grid(100, 1, 32), 100, 28, 32},
      {grid(100, 1, 2, "SPEC"), 200, 222, 2},
      {grid(100, 1, 16, "SPEC"), 200, 48, 16},
      {grid(10, 10, 1, "FOUR"), 200, 416, 1},
      {grid(10, 1, 0, "CHAR"), 10, 36, 0},
      {grid(3, 7, 1, "LABL"), 10, 36, 1},
      {grid(-9, 99999, 1, "LABL"), 10, 36, 1},
      // Dimensions from outside go through 32-bit arithmetic that wraps.
      {grid(65536, 65536, 1), 0, 16, 1},
      {grid(-3, 5, 1), -15, -14, 1},
      {grid(-3, 5, 4), -15, 14, 4},
      {grid(32768, 32768, 1), 1073741824, -2147483632, 1},
      {grid(65536, 32768, 4), INT_MIN, -1073741804, 4},
      {grid(65536, 32768, 16, "SPEC"), 0, 22, 16},
      {grid(16384, 65536, 2, "SPEC"), INT_MIN, -2147483626, 2},
  };
  nc4to8("    ");
  for (const LengthCase& c : cases) {
    const auto ibuf = memory_label(c.label);
    SCOPED_TRACE(c.label.kind + " " + std::to_string(c.label.dim1) + "x" +
                 std::to_string(c.label.dim2) + " npack " + std::to_string(c.label.npack));
    std::int32_t len = 0, nwds = 0, npack = 0;
    lblchk(len, nwds, npack, ibuf.data());
    EXPECT_EQ(nwds, c.nwds);
    EXPECT_EQ(len, c.len);
    EXPECT_EQ(npack, c.npack);
  }
}

// The data words a label implies, with two integer words per file word (a
// 16-word file label), at the edges of the caller's room and of the 32-bit
// range of len.
TEST(LengthRule, DataWordsOrWhyThereAreNone) {
  struct Case {
    Label label;
    std::int64_t room;
    DataWordsFault fault;
    std::int64_t count;
  } cases[] = {
      {grid(3, 1, 1), 6, DataWordsFault::none, 6},
      {grid(3, 1, 1), 5, DataWordsFault::over_room, 6},
      {grid(4, 2, 0), 100, DataWordsFault::none, 8},
      {grid(0, 0, 1), 0, DataWordsFault::none, 0},
      {grid(-3, 1, 1), 100, DataWordsFault::negative, -6},
      {grid(2147483642, 1, 0), 100, DataWordsFault::negative, -2147483654},
      {grid(32768, 32768, 1), 100, DataWordsFault::negative, -2147483648},
      {grid(1073741815, 1, 1), INT64_MAX, DataWordsFault::none, 2147483630},
      {grid(1, 1, 33), 100, DataWordsFault::bad_packing, 0},
  };
  nc4to8("    ");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.label.dim1) + "x" + std::to_string(c.label.dim2) + " npack " +
                 std::to_string(c.label.npack) + " room " + std::to_string(c.room));
    const auto ibuf = memory_label(c.label);
    const DataWords d = label_data_words(ibuf.data(), MachTyp{2, 1}, c.room);
    EXPECT_EQ(d.fault, c.fault);
    if (c.fault != DataWordsFault::bad_packing) {
      EXPECT_EQ(d.count, c.count);
    }
  }
}

// A bad density lists the label and ends the run with the LBLCHK banner and
// an abort. The listing goes to a file so the child's lines can be read.
TEST(LengthRule, BadPackingDensityListsTheLabelAndAborts) {
  struct Case {
    std::int32_t npack;
    std::string field;  // label word 8 as listed
  };
  const Case cases[] = {{33, "    33"}, {-33, "   -33"}, {INT_MIN, "******"}};
  const std::string banner = "0********  END  LBLCHK  " + std::string(72, '*') + "      -1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.npack);
    ScratchDir dir;
    units_close_all();
    units_start();
    nc4to8("    ");
    Label l{"SPEC", -12, "TEMP", 500, 64, 1234567, -77, c.npack};
    const auto ibuf = memory_label(l);
    EXPECT_EXIT(
        {
          unit_open(6, dir / "listing", UnitForm::formatted, UnitStatus::create_if_missing,
                    UnitPosition::at_start, handle_none);
          std::int32_t len = 0;
          std::int32_t nwds = 0;
          std::int32_t npack = 0;
          lblchk(len, nwds, npack, ibuf.data());
        },
        ::testing::ExitedWithCode(134), "abort: Ostrane Abort Called");
    EXPECT_EQ(read_file(dir / "listing"),
              " SPEC       -12  TEMP   500    64******   -77" + c.field + "\n" + banner + "\n");
  }
}

}  // namespace
}  // namespace twine::test
