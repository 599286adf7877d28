// Selection lists: what each parses to, which labels they take, and the
// message for a malformed item.
#include "tools/common/options/selection.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "records/label.h"
#include "records/words.h"

namespace twine {
namespace {

// Checks what a selection list parses to and how a label is then matched against it, mostly from
// tables of cases. label() builds the eight words that takes() is given, and a fresh Selection for
// each table row keeps the rows apart. add_selection() answers with an empty string when it
// accepts a list and with the message when it does not, so that answer is checked before the
// labels are tried. The middle test keeps one Selection through several calls instead, to see how
// they add up.
std::array<std::int32_t, 8> label(std::string_view kind, std::int32_t step,
                                  std::string_view name, std::int32_t level) {
  std::string k(kind), n(name);
  // Blanks fill each text to four characters, so "T" is packed as "T   "; a longer text would be
  // cut to its first four.
  k.resize(4, ' ');
  n.resize(4, ' ');
  // The last four words are the same in each label, so an outcome can depend only on kind, step,
  // name and level.
  return {nc4to8(k), step, nc4to8(n), level, 1, 1, 0, 1};
}

struct Case {
  SelectKey key;
  const char* list;
  std::array<std::int32_t, 8> pair;
  bool taken;
};

TEST(Selection, ListsTakeTheLabelsTheyName) {
  // A trailing blank equals the padding, so "T " takes T, while a leading blank counts as a
  // character and " T" does not. Ranges include both ends, and an open side has no bound: "100:"
  // takes 100 but not 99. The lowest level is written -2147483647 - 1 because the literal
  // 2147483648 does not fit 32 bits.
  const Case cases[] = {
      {SelectKey::name, "T", label("GRID", 1, "T", 0), true},
      {SelectKey::name, "T", label("GRID", 1, "TT", 0), false},
      {SelectKey::name, "U,ST", label("GRID", 1, "ST", 0), true},
      {SelectKey::name, "T ", label("GRID", 1, "T", 0), true},
      {SelectKey::name, " T", label("GRID", 1, "T", 0), false},
      {SelectKey::name, "a/..", label("GRID", 1, "a/..", 0), true},
      {SelectKey::kind, "CHAR,SPEC", label("SPEC", 1, "T", 0), true},
      {SelectKey::kind, "CHAR", label("GRID", 1, "T", 0), false},
      {SelectKey::level, "100:", label("GRID", 1, "T", 100), true},
      {SelectKey::level, "100:", label("GRID", 1, "T", 99), false},
      {SelectKey::level, ":250", label("GRID", 1, "T", -2147483647 - 1), true},
      {SelectKey::level, ":250", label("GRID", 1, "T", 251), false},
      {SelectKey::level, "5,7:9", label("GRID", 1, "T", 8), true},
      {SelectKey::level, "5,7:9", label("GRID", 1, "T", 6), false},
      {SelectKey::level, "-3:-1", label("GRID", 1, "T", -2), true},
      {SelectKey::level, ":", label("GRID", 1, "T", 2147483647), true},
      {SelectKey::step, "+6", label("GRID", 6, "T", 0), true},
      {SelectKey::step, "-2147483648:2147483647", label("GRID", 7, "T", 0), true},
      {SelectKey::step, "6:6", label("GRID", 7, "T", 0), false},
  };
  for (const Case& c : cases) {
    Selection s;
    ASSERT_EQ(add_selection(s, c.key, c.list), "") << c.list;
    // Even ":", which bounds nothing, counts as a selection once it is given.
    EXPECT_FALSE(s.takes_all());
    EXPECT_EQ(s.takes(c.pair.data()), c.taken) << selection_option(c.key) << " " << c.list;
  }
}

TEST(Selection, KeysCombineWithAndAndRepeatedOptionsAdd) {
  Selection s;
  EXPECT_TRUE(s.takes_all());
  ASSERT_EQ(add_selection(s, SelectKey::name, "T"), "");
  ASSERT_EQ(add_selection(s, SelectKey::level, "1:2"), "");
  EXPECT_TRUE(s.takes(label("GRID", 1, "T", 2).data()));
  EXPECT_FALSE(s.takes(label("GRID", 1, "T", 3).data()));
  EXPECT_FALSE(s.takes(label("GRID", 1, "U", 2).data()));
  // The second name list widens the first and leaves the level range standing, so U at level 2,
  // refused just before, is now taken.
  ASSERT_EQ(add_selection(s, SelectKey::name, "U"), "");
  EXPECT_TRUE(s.takes(label("GRID", 1, "U", 2).data()));
}

TEST(Selection, MalformedItemIsNamed) {
  // Form is judged before range: "99999999999x" is called not a number although its digits
  // overflow too. An empty item is an error wherever it stands, as after the comma in "1,".
  const struct {
    SelectKey key;
    const char* list;
    const char* message_start;
  } cases[] = {
      {SelectKey::name, "T,,U", "--name: \"\" is not one to four characters"},
      {SelectKey::name, "ABCDE", "--name: \"ABCDE\" is not one to four characters"},
      {SelectKey::kind, "", "--kind: \"\" is not one to four characters"},
      {SelectKey::level, "1x", "--level: \"1x\" is not a number or a range"},
      {SelectKey::level, "5:3", "--level: \"5:3\" is not a number or a range"},
      {SelectKey::level, "1,", "--level: \"\" is not a number or a range"},
      {SelectKey::step, "1:2:3", "--step: \"1:2:3\" is not a number"},
      {SelectKey::step, "99999999999x", "--step: \"99999999999x\" is not a number"},
      {SelectKey::step, "1x:99999999999", "--step: \"1x:99999999999\" is not a number"},
      // Beyond the 32 bits of a label word.
      {SelectKey::step, "2147483648", "--step: \"2147483648\" is out of range: a number here "
                                      "is from -2147483648 to 2147483647"},
      {SelectKey::step, "99999999999", "--step: \"99999999999\" is out of range"},
      {SelectKey::level, "-2147483649", "--level: \"-2147483649\" is out of range"},
      {SelectKey::level, "+99999999999:", "--level: \"+99999999999:\" is out of range"},
      {SelectKey::level, "1:99999999999", "--level: \"1:99999999999\" is out of range"},
  };
  for (const auto& c : cases) {
    Selection s;
    const std::string problem = add_selection(s, c.key, c.list);
    // rfind from position 0 can match only at the start, so a row may give just the beginning of
    // its message.
    EXPECT_EQ(problem.rfind(c.message_start, 0), 0u) << problem;
  }
}

}  // namespace
}  // namespace twine
