// The data digest: equal words give equal digests; a change of any one word
// (any bit of it), a word more or less, or two pieces exchanged give another.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tools/diff/data_digest.h"

namespace twine {
namespace {

std::vector<std::int32_t> words(std::int32_t n) {
  std::vector<std::int32_t> w(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) w[static_cast<std::size_t>(i)] = i * 7919 + 3;
  return w;
}

std::uint64_t digest(const std::vector<std::int32_t>& w) {
  return data_digest(w.data(), static_cast<std::int32_t>(w.size()));
}

TEST(DataDigest, EveryBitOfEveryWordCounts) {
  for (std::int32_t n : {1, 2, 3, 7, 8, 9, 16, 17, 1001}) {
    const std::vector<std::int32_t> base = words(n);
    const std::uint64_t d = digest(base);
    EXPECT_EQ(digest(words(n)), d);
    std::set<std::uint64_t> seen = {d};
    for (std::int32_t at = 0; at < n; at += n > 40 ? 37 : 1) {
      for (int bit = 0; bit < 32; bit += 5) {
        std::vector<std::int32_t> w = base;
        w[static_cast<std::size_t>(at)] ^= static_cast<std::int32_t>(1u << bit);
        EXPECT_TRUE(seen.insert(digest(w)).second) << n << " words, word " << at << " bit " << bit;
      }
    }
  }
}

TEST(DataDigest, LengthAndPlaceCount) {
  std::vector<std::int32_t> zeros(9, 0);
  std::set<std::uint64_t> seen;
  for (std::int32_t n = 0; n <= 9; ++n) EXPECT_TRUE(seen.insert(data_digest(zeros.data(), n)).second) << n;
  // Pieces of 8 bytes exchanged, within a lane and across lanes.
  const std::vector<std::int32_t> base = words(16);
  for (std::size_t other : {2u, 8u, 10u}) {
    std::vector<std::int32_t> w = base;
    std::swap(w[0], w[other]);
    std::swap(w[1], w[other + 1]);
    EXPECT_NE(digest(w), digest(base)) << other;
  }
}

}  // namespace
}  // namespace twine
