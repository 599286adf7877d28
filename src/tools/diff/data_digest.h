// A 64-bit digest of a pair's data words, for the index of a comparison that
// keeps no data: two pairs of one key whose digests agree are taken to hold
// the same data.
//
// The words are taken 8 bytes at a time into four lanes, each step a
// bijection of its lane for a given piece and of the piece for a given lane;
// the lanes and the number of words are then folded through a bijective
// mixer. So data that differ within one 8-byte piece always give different
// digests, and other differences meet by chance with a probability of about
// 2^-64. It guards against chance, not against data made to collide.
#pragma once

#include <cstdint>

namespace twine {

// The digest of the n words (n >= 0) at `words`, as they lie in memory.
std::uint64_t data_digest(const std::int32_t* words, std::int32_t n);

}  // namespace twine
