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

// Under a memory budget a pass takes inputs while their decoders fit, its
// first whatever it costs, and plain inputs (which cost nothing) always;
// the open files still bound it.
TEST(PassPlan, APassTakesInputsWhileTheirDecodersFitTheBudget) {
  constexpr std::uint64_t M = 1 << 20;
  struct Case {
    const char* what;
    std::vector<std::uint64_t> costs;
    std::size_t width;
    std::uint64_t budget;
    std::vector<std::pair<std::size_t, std::size_t>> groups;
  } cases[] = {
      {"all fit", {10 * M, 10 * M, 0, 10 * M}, 8, 40 * M, {{0, 4}}},
      {"two a pass", {16 * M, 16 * M, 16 * M, 16 * M, 16 * M}, 8, 40 * M, {{0, 2}, {2, 4}, {4, 5}}},
      {"each over the budget", {50 * M, 50 * M, 50 * M}, 8, 40 * M, {{0, 1}, {1, 2}, {2, 3}}},
      {"plain inputs join", {50 * M, 0, 0, 50 * M, 0}, 8, 40 * M, {{0, 3}, {3, 5}}},
      {"the width still holds", {0, 0, 0, 0, 0, 0}, 4, 40 * M, {{0, 4}, {4, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<std::size_t, std::size_t>> got;
    for (const PassGroup& g : pass_groups_within(c.costs, c.width, c.budget)) {
      got.emplace_back(g.first, g.end);
    }
    EXPECT_EQ(got, c.groups);
  }
}

}  // namespace
}  // namespace twine::test
