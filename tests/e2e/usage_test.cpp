// Usage errors that tell the user what to type instead: an ambiguous
// prefix lists the options it could be, and a number beyond the 32 bits of
// a label word is said to be out of range, not to be no number. Each is
// refused before any file is opened or made.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "support/scratch.h"

namespace twine::test {
namespace {

TEST(Usage, AmbiguousPrefixesAndNumbersOutOfRangeSayWhatToType) {
  const struct {
    const char* exe;
    std::vector<std::string> args;
    std::vector<std::string> says;  // in the message, in this order
  } cases[] = {
      {TWINE_CHAIN_EXE, {"-o", "out", "--s", "in"},
       {"--s", "ambiguous", "--summary, --sync, --step"}},
      {TWINE_CHAIN_EXE, {"-o", "out", "--l=1", "in"}, {"--l", "ambiguous", "--listing, --level"}},
      {TWINE_SPLIT_EXE, {"--by", "name", "--l", "2", "in"},
       {"--l", "ambiguous", "--listing, --level"}},
      {TWINE_CHAIN_EXE, {"-o", "out", "--step", "99999999999", "in"},
       {"--step", "\"99999999999\"", "out of range", "-2147483648", "2147483647"}},
      {TWINE_CHAIN_EXE, {"-o", "out", "--level", "1:2147483648", "in"},
       {"--level", "\"1:2147483648\"", "out of range"}},
      {TWINE_SPLIT_EXE, {"--by", "step", "--step", "-99999999999:0", "in"},
       {"--step", "\"-99999999999:0\"", "out of range"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ScratchDir dir;
    write_file(dir / "in", pair(pair_label(1, "T", 1, 1)));
    const Files before = folder_files(dir.path());
    const test::Run run = run_checked(c.exe, c.args, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    std::size_t at = 0;
    for (const std::string& word : c.says) {
      at = run.err.find(word, at);
      EXPECT_NE(at, std::string::npos) << word << " in " << run.err;
    }
    EXPECT_EQ(run.err.find("not a number"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(folder_files(dir.path()), before);
  }
}

}  // namespace
}  // namespace twine::test
