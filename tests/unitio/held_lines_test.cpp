// Held lines: kept while the unit holds them and written together, in the
// bytes and order the lines written one by one would have; handed over on
// release, by anything that settles gathered output, by the unit's close,
// and before a read of a pipe, which may wait.
#include <unistd.h>

#include "unit_fixture.h"
#include "unitio/gather.h"
#include "unitio/held_lines.h"
#include "unitio/lines.h"

namespace twine::test {
namespace {

class HeldLinesTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    ASSERT_EQ(unit_open(7, "list", UnitForm::formatted, UnitStatus::create_if_missing,
                        UnitPosition::at_start, take_errors),
              kDone);
    ASSERT_EQ(unit_write_line(7, "first", take_errors), kDone);
    unit_hold_lines(7);
    ASSERT_EQ(unit_write_line(7, "held one", take_errors), kDone);
    ASSERT_EQ(unit_write_line(7, "held two\nand three", take_errors), kDone);
  }

  static constexpr const char* kAll = "first\nheld one\nheld two\nand three\n";
};

TEST_F(HeldLinesTest, HeldLinesWaitForTheirRelease) {
  EXPECT_EQ(read_file("list"), "first\n");
  ASSERT_EQ(unit_release_lines(7, take_errors), kDone);
  EXPECT_EQ(read_file("list"), kAll);
  // No longer holding: the next line goes out at once.
  ASSERT_EQ(unit_write_line(7, "after", take_errors), kDone);
  EXPECT_EQ(read_file("list"), std::string(kAll) + "after\n");
}

TEST_F(HeldLinesTest, WhatSettlesGatheredOutputOrClosesTheUnitHandsThemOver) {
  struct Case {
    const char* what;
    void (*hand_over)();
    bool stays_open;
  } cases[] = {
      {"settle", [] { units_settle_gathered(); }, true},
      {"flush", [] { units_flush_gathered(); }, true},
      {"close", [] { unit_close(7, take_errors); }, false},
  };
  for (const Case& c : cases) {
    SetUp();
    c.hand_over();
    EXPECT_EQ(read_file("list"), kAll) << c.what;
    // The holding ended with it: a warning written next follows the lines.
    if (c.stays_open) {
      ASSERT_EQ(unit_write_line(7, "warning", take_errors), kDone);
      EXPECT_EQ(read_file("list"), std::string(kAll) + "warning\n") << c.what;
    }
  }
}

TEST_F(HeldLinesTest, AReadOfAPipeHandsThemOverFirst) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string record = le(4) + le(7) + le(4);
  ASSERT_EQ(::write(fds[1], record.data(), record.size()), static_cast<ssize_t>(record.size()));
  ::close(fds[1]);
  ASSERT_EQ(unit_attach(11, fds[0], UnitForm::unformatted, take_errors), kDone);
  std::int32_t word = 0;
  ASSERT_EQ(unit_read_words(11, &word, 1, take_errors), kDone);
  EXPECT_EQ(word, 7);
  EXPECT_EQ(read_file("list"), kAll);
  ::close(fds[0]);
}

}  // namespace
}  // namespace twine::test
