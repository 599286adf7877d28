// The names twine-split gives its files: the value's text, the pattern, and
// the values and file names it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "records/words.h"
#include "tools/split/split_names.h"

namespace twine {
namespace {

// The tests check the steps from a label to a file name one by one: a key picks a label word, the
// word becomes text, the text goes into a pattern, and the result is judged before use. The
// functions under test report problems as a string, empty meaning success. This helper copies
// exactly four bytes in host order, so its argument must hold at least four.
std::int32_t text_word(std::string_view four) {
  std::int32_t word = 0;
  std::memcpy(&word, four.data(), 4);
  return word;
}

// Only blanks at the end go; leading and inner ones stay, and a NUL stops the trimming. The
// expected string needs its length of 2, or it would end before the NUL. An all-blank word gives
// an empty text, which unsafe_split_name refuses later.
TEST(SplitNames, ValueTextDropsTrailingBlanksAndShowsNumbersInDecimal) {
  EXPECT_EQ(split_value_text(SplitKey::name, text_word("T   ")), "T");
  EXPECT_EQ(split_value_text(SplitKey::name, text_word(" A B")), " A B");
  EXPECT_EQ(split_value_text(SplitKey::kind, text_word("    ")), "");
  EXPECT_EQ(split_value_text(SplitKey::name, text_word(std::string_view("a\0  ", 4))),
            std::string("a\0", 2));
  EXPECT_EQ(split_value_text(SplitKey::level, -500), "-500");
  EXPECT_EQ(split_value_text(SplitKey::step, INT32_MIN), "-2147483648");
}

// Doubled braces stand for single ones, so {{{}}} reads as {{, {} and }}, giving {T}. A pattern
// without {} is accepted and gives the same name for every value.
TEST(SplitNames, PatternsMakeFileNames) {
  const struct {
    const char* pattern;
    const char* value;
    const char* file;
  } cases[] = {
      {"{}.rec", "GRID", "GRID.rec"},
      {"level_{}.rec", "-5", "level_-5.rec"},
      {"{}_{}", "T", "T_T"},
      {"{{{}}}.x", "T", "{T}.x"},
      {"all.rec", "T", "all.rec"},
      {"%s{}", "T", "%sT"},
  };
  for (const auto& c : cases) {
    SplitPattern p;
    // An assertion, because a pattern that failed to parse must not be used to build a name.
    ASSERT_EQ(parse_split_pattern(c.pattern, p), "") << c.pattern;
    EXPECT_EQ(split_file_name(p, c.value), c.file) << c.pattern;
  }
}

TEST(SplitNames, BadPatternsSayWhy) {
  const struct {
    const char* pattern;
    const char* says;
  } cases[] = {
      {"", "empty"},
      {"../{}.rec", "outside the folder"},
      {"sub/{}", "outside the folder"},
      {"{}}.rec", "lone }"},
      {"{x}", "lone {"},
      {"{", "lone {"},
  };
  for (const auto& c : cases) {
    SplitPattern p;
    const std::string problem = parse_split_pattern(c.pattern, p);
    EXPECT_NE(problem.find(c.says), std::string::npos) << c.pattern << ": " << problem;
    EXPECT_EQ(problem.rfind("--pattern: ", 0), 0u) << problem;
  }
}

// The value is judged apart from the file name: "." is refused even though "..rec" would be an
// ordinary file, while "..." passes.
TEST(SplitNames, UnsafeValuesAndFileNamesAreRefused) {
  const std::string long_name(300, 'x');
  const struct {
    std::string value;
    std::string file;
    const char* says;  // empty: accepted
  } cases[] = {
      {"GRID", "GRID.rec", ""},
      {"...", "....rec", ""},
      {".a", ".a.rec", ""},
      {" A", " A.rec", ""},
      {"-5", "level_-5.rec", ""},
      {"", ".rec", "empty"},
      {".", "..rec", "names a folder"},
      {"..", "...rec", "names a folder"},
      {"a/b", "a/b.rec", "holds a /"},
      {std::string("a\0b", 3), std::string("a\0b.rec", 7), "control character or a NUL"},
      {"a\nb", "a\nb.rec", "control character"},
      {"a\x7f", "a\x7f.rec", "control character"},
      {"x", "..", "file name names a folder"},
      {"x", long_name, "longer than"},
  };
  for (const auto& c : cases) {
    const std::string why = unsafe_split_name(c.value, c.file);
    // Accepted cases need their own branch, since searching for an empty string succeeds in any
    // message.
    if (*c.says == '\0') {
      EXPECT_EQ(why, "") << c.value;
    } else {
      EXPECT_NE(why.find(c.says), std::string::npos) << c.value << ": " << why;
    }
  }
}

TEST(SplitNames, KeysAndTheirWords) {
  SplitKey key{};
  EXPECT_TRUE(parse_split_key("level", key));
  EXPECT_EQ(key, SplitKey::level);
  EXPECT_FALSE(parse_split_key("Name", key));
  EXPECT_FALSE(parse_split_key("", key));
  // Four different values make a key that reads the wrong word show up.
  const std::int32_t label[8] = {11, 22, 33, 44, 0, 0, 0, 0};
  EXPECT_EQ(split_key_word(SplitKey::kind, label), 11);
  EXPECT_EQ(split_key_word(SplitKey::step, label), 22);
  EXPECT_EQ(split_key_word(SplitKey::name, label), 33);
  EXPECT_EQ(split_key_word(SplitKey::level, label), 44);
}

}  // namespace
}  // namespace twine
