// The progress line made to fit the room a terminal gives it, leaving out
// the least useful pieces first.
#include <gtest/gtest.h>

#include <string>

#include "tools/chain/chain_progress.h"

namespace twine::test {
namespace {

TEST(ProgressLine, FitsTheRoomGivenByLeavingOutTheLeastFirst) {
  ProgressState s;
  s.bytes_read = 500'000'000;
  s.bytes_total = 1'200'000'000;
  s.pairs_written = 1'234'567;
  s.seconds = 2;
  const std::string full =
      "twine-chain: 42% of 1.2 GB read, 1,234,567 pairs written, 250.0 MB/s, 0:03 left";
  const std::string no_name = "42% of 1.2 GB read, 1,234,567 pairs written, 250.0 MB/s, 0:03 left";
  const std::string no_rate = "42% of 1.2 GB read, 1,234,567 pairs written, 0:03 left";
  const std::string no_word = "42% of 1.2 GB read, 1,234,567 pairs, 0:03 left";
  const std::string shortest = "42% of 1.2 GB read, 0:03 left";
  const struct {
    std::size_t room;
    std::string line;
  } cases[] = {
      {0, full},          {full.size(), full},         {full.size() - 1, no_name},
      {no_rate.size(), no_rate}, {no_rate.size() - 1, no_word}, {no_word.size() - 1, shortest},
      {10, shortest},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(progress_line("twine-chain", s, c.room), c.line) << "room " << c.room;
  }
  // Without a known total: what was read, the pairs and the rate.
  s.bytes_total = -1;
  EXPECT_EQ(progress_line("twine-chain", s, 0),
            "twine-chain: 500.0 MB read, 1,234,567 pairs written, 250.0 MB/s");
  EXPECT_EQ(progress_line("twine-chain", s, 30), "500.0 MB read, 1,234,567 pairs");
}

}  // namespace
}  // namespace twine::test
