// One record pair as the benchmark writes it: a 64-byte label record and the
// data record its label implies, each framed by its 4-byte length before and
// after (little-endian host order).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace bench {

struct PairSpec {
  std::string_view kind;  // four characters
  std::int32_t step = 0;
  std::string_view name;  // four characters
  std::int32_t level = 0;
  std::int32_t dim1 = 0;
  std::int32_t dim2 = 0;
  std::int32_t npack = 0;
};

// Bytes of the data record (without its framing) that the label implies on
// a host with 4-byte integers and 4-byte floating words, for the
// non-negative dimensions the benchmark uses.
std::int64_t data_bytes(const PairSpec& p);

// Bytes of the whole pair in the file, framing included.
std::int64_t pair_bytes(const PairSpec& p);

// Fills `out` with the pair's file bytes. The data are pseudo-random but
// fixed by the label, so equal labels give equal pairs and any two
// different pairs differ in content.
void encode_pair(const PairSpec& p, std::vector<char>& out);

}  // namespace bench
