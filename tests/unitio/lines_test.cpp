// Listing lines: fixed-width integer, text and word fields, and writing
// lines to a formatted unit.
#include <climits>
#include <cstring>

#include "support/scratch.h"
#include "unit_fixture.h"
#include "unitio/lines.h"
#include "unitio/text.h"

namespace twine::test {
namespace {

// One row of the integer table: `value` edited into `w` columns must give exactly `shown`, blanks
// included, so `shown` is always `w` characters long.
struct IntCase {
  std::int32_t value;
  int w;
  const char* shown;
};

// The minus sign takes a column of its own: 100000 fills six, while -100000 needs seven and gives
// six asterisks instead of cut digits. INT32_MIN has no positive counterpart in 32 bits, hence its
// rows just at, below and above its 11 columns.
TEST(EditInt, RightAlignsOrFillsWithAsterisks) {
  const IntCase cases[] = {
      {0, 6, "     0"},
      {-1, 8, "      -1"},
      {100000, 6, "100000"},
      {1000000, 6, "******"},
      {-99999, 6, "-99999"},
      {-100000, 6, "******"},
      {INT32_MIN, 11, "-2147483648"},
      {INT32_MIN, 10, "**********"},
      {INT32_MAX, 10, "2147483647"},
      {INT32_MIN, 14, "   -2147483648"},
      {7, 1, "7"},
      {-7, 1, "*"},
      {42, 0, ""},
      {-5, 40, "                                      -5"},  // wider than any listing's field
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(edit_int(c.value, c.w), c.shown) << c.value << " in " << c.w;
  }
}

TEST(EditText, CutsOrRightAligns) {
  char name[8];
  text_assign(name, "TWINE");
  // The three blanks on the right come from text_assign filling the array; edit_text itself would
  // pad on the left, as the next case shows.
  EXPECT_EQ(edit_text(std::string_view(name, 8), 8), "TWINE   ");
  EXPECT_EQ(edit_text("ABC", 5), "  ABC");
  // Text too long for its field keeps its leftmost characters, where an integer would turn into
  // asterisks.
  EXPECT_EQ(edit_text("ABCDEF", 4), "ABCD");
  EXPECT_EQ(edit_text("", 3), "   ");
  EXPECT_EQ(edit_text("AB", 0), "");
}

TEST(EditWord, ShowsTheBytesInStorageOrder) {
  std::int32_t word;
  std::memcpy(&word, "SPEC", 4);
  EXPECT_EQ(edit_word(word, 4), "SPEC");
  EXPECT_EQ(edit_word(word, 6), "  SPEC");
  std::memcpy(&word, "A\0\tZ", 4);
  // The explicit length keeps the zero byte in the expected string, which would otherwise end
  // after the A.
  EXPECT_EQ(edit_word(word, 4), std::string("A\0\tZ", 4));
}

TEST(EditBlanks, GivesThatManyBlanks) {
  EXPECT_EQ(edit_blanks(3), "   ");
  EXPECT_EQ(edit_blanks(0), "");
}

class LineTest : public UnitTest {};

TEST_F(LineTest, WritesLinesWithOneNewlineEach) {
  ASSERT_EQ(unit_open(71, "list.txt", UnitForm::formatted, UnitStatus::create_if_missing,
                      UnitPosition::at_start, take_errors),
            kDone);
  // A layout that starts with a line break writes an empty line first.
  EXPECT_EQ(unit_write_line(71, ""), kDone);
  EXPECT_EQ(unit_write_line(71, "0COUNTS" + edit_int(12, 6)), kDone);
  EXPECT_EQ(read_file("list.txt"), "\n0COUNTS    12\n");
  const std::string long_line(516, 'x');
  EXPECT_EQ(unit_write_line(71, long_line), kDone);
  EXPECT_EQ(read_file("list.txt"), "\n0COUNTS    12\n" + long_line + "\n");
}

// Both units open an existing file and differ only in position: at_start loses both old lines,
// even the second, which NEW is too short to overwrite, while at_end appends.
TEST_F(LineTest, FirstLineOnAnExistingFileReplacesIt) {
  write_file("old.txt", "OLD LINE 1\nOLD LINE 2\n");
  write_file("kept.txt", "OLD LINE 1\n");
  ASSERT_EQ(unit_open(72, "old.txt", UnitForm::formatted, UnitStatus::must_exist,
                      UnitPosition::at_start, take_errors),
            kDone);
  ASSERT_EQ(unit_open(73, "kept.txt", UnitForm::formatted, UnitStatus::must_exist,
                      UnitPosition::at_end, take_errors),
            kDone);
  EXPECT_EQ(unit_write_line(72, "NEW"), kDone);
  EXPECT_EQ(unit_write_line(73, "NEW"), kDone);
  EXPECT_EQ(read_file("old.txt"), "NEW\n");
  EXPECT_EQ(read_file("kept.txt"), "OLD LINE 1\nNEW\n");
}

// Unit 74 is never opened here, so the write itself connects it to a file named after its number.
TEST_F(LineTest, DefaultConnectionCreatesTheFile) {
  EXPECT_EQ(unit_write_line(74, " LINE"), kDone);
  EXPECT_EQ(read_file("zant.74"), " LINE\n");
}

TEST_F(LineTest, FailedDefaultConnectionEndsTheProcessWithoutHandling) {
  write_file("plain", "x");
  // The path runs through a regular file, so it cannot be opened as a folder.
  EnvVar var("ZANT75", "plain/list");
  EXPECT_EQ(unit_write_line(75, "X", take_errors), kErrName);
  // EXPECT_EXIT runs the call in a child process, so the exit with 43 leaves the test run alive.
  EXPECT_EXIT(unit_write_line(75, "X"), ::testing::ExitedWithCode(43),
              ::testing::Eq("quorex: severe (43): file name specification error, unit 75, file " +
                            full("plain/list") + "\n"));
}

}  // namespace
}  // namespace twine::test
