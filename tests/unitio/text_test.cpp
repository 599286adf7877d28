// Fixed-length, blank-filled text fields: length, assignment, joining and
// comparison, where only the blank counts as blank.
#include <gtest/gtest.h>

#include <string>

#include "unitio/text.h"

namespace twine {
namespace {

// Each function is compared with exact expected text, mostly at the edges: empty input, input
// longer than the field, and bytes that look blank but are not. The joining tests pass pieces that
// lie inside the target itself.
TEST(TextTrimLength, FindsTheLastNonBlank) {
  EXPECT_EQ(text_trim_length(std::string(128, ' ')), 0);
  EXPECT_EQ(text_trim_length(""), 0);
  // The zero byte counts as a character, giving 3; the explicit length keeps it in the string.
  EXPECT_EQ(text_trim_length(std::string("AB\0  ", 5)), 3);
  EXPECT_EQ(text_trim_length("A\t "), 2);
  EXPECT_EQ(text_trim_length("  X"), 3);
}

TEST(TextAssign, CutsOrFillsWithBlanks) {
  char field[5];
  text_assign(field, "AB");
  EXPECT_EQ(std::string(field, 5), "AB   ");
  text_assign(field, "ABCDEFG");
  EXPECT_EQ(std::string(field, 5), "ABCDE");
  text_assign(field, "");
  EXPECT_EQ(std::string(field, 5), "     ");
}

TEST(TextConcat, OverlappingTargetKeepsItsFirst121Characters) {
  char field[128];
  std::string old(128, ' ');
  // Gives 90 different characters from '!' to 'z', none blank, so any shifted or repeated stretch
  // shows.
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>('!' + i % 90);
  old.copy(field, 128);
  text_concat({"output=", std::string_view(field, 128)}, field);
  EXPECT_EQ(std::string(field, 128), "output=" + old.substr(0, 121));
}

TEST(TextConcat, PieceFromTheEndOfTheTarget) {
  char field[10];
  std::string("ABCDEFGHIJ").copy(field, 10);
  // Writing "GHIJ" first would destroy the "AB" still needed by the last piece. Seven characters
  // are joined and three blanks fill the rest.
  text_concat({std::string_view(field + 6, 4), ",", std::string_view(field, 2)}, field);
  EXPECT_EQ(std::string(field, 10), "GHIJ,AB   ");
}

TEST(TextEqual, IgnoresTrailingBlanksOnly) {
  const std::string underscore = "_" + std::string(127, ' ');
  EXPECT_TRUE(text_equal("_", underscore));
  EXPECT_TRUE(text_equal(underscore, "_"));
  EXPECT_TRUE(text_equal("", "   "));
  EXPECT_FALSE(text_equal("_", "_x"));
  EXPECT_FALSE(text_equal("a", std::string("a\0", 2)));
  EXPECT_FALSE(text_equal("a", " a"));
  EXPECT_FALSE(text_equal("output=", "OUTPUT="));
}

}  // namespace
}  // namespace twine
