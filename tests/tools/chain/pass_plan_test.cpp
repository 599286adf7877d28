// The plan of a merge in passes: how many inputs a pass holds under a limit
// of open files, and which inputs each pass takes (the first as many as it
// may hold, each later one the temporary file and one fewer inputs).
#include <gtest/gtest.h>

#include <vector>

#include "tools/chain/pass_files.h"

namespace twine::test {
namespace {

TEST(PassPlan, EachLaterPassTakesTheTemporaryFileAndOneInputFewer) {
  struct Case {
    std::size_t n, width;
    std::vector<std::pair<std::size_t, std::size_t>> groups;
  } cases[] = {
      {10, 4, {{0, 4}, {4, 7}, {7, 10}}},
      {11, 4, {{0, 4}, {4, 7}, {7, 10}, {10, 11}}},
      {5, 4, {{0, 4}, {4, 5}}},
      {300, 100, {{0, 100}, {100, 199}, {199, 298}, {298, 300}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " in passes of " + std::to_string(c.width));
    std::vector<std::pair<std::size_t, std::size_t>> got;
    for (const PassGroup& g : pass_groups(c.n, c.width)) got.emplace_back(g.first, g.end);
    EXPECT_EQ(got, c.groups);
  }
}

TEST(PassPlan, TheWidthIsWhatTheLimitLeavesOrNoneBelowTheFewest) {
  EXPECT_EQ(pass_width(100, 10), 100u - 10u - kPassFiles);
  EXPECT_EQ(pass_width(10 + kPassFiles + kMinPassWidth, 10), kMinPassWidth);
  EXPECT_EQ(pass_width(10 + kPassFiles + kMinPassWidth - 1, 10), 0u);
  EXPECT_EQ(pass_width(0, 10), 0u);
}

}  // namespace
}  // namespace twine::test
