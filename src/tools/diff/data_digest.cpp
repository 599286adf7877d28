#include "tools/diff/data_digest.h"

#include <bit>
#include <cstring>

namespace twine {
namespace {

// Odd multipliers (a multiplication by one is a bijection of 64-bit words)
// with their bits spread evenly.
constexpr std::uint64_t kPiece = 0x9e3779b97f4a7c15u;
constexpr std::uint64_t kLane = 0xd6e8feb86659fd93u;
constexpr std::uint64_t kMix1 = 0xbf58476d1ce4e5b9u;
constexpr std::uint64_t kMix2 = 0x94d049bb133111ebu;

// Where the four lanes start: unlike, so that pieces moved from one lane
// to another change the digest.
constexpr std::uint64_t kStart[4] = {0x243f6a8885a308d3u, 0x13198a2e03707344u,
                                     0xa4093822299f31d0u, 0x082efa98ec4e6c89u};

inline std::uint64_t take(std::uint64_t lane, std::uint64_t piece) {
  return std::rotl(lane ^ (piece * kPiece), 29) * kLane;
}

// Shifts and multiplications that spread every input bit over the output.
inline std::uint64_t mix(std::uint64_t x) {
  x = (x ^ (x >> 30)) * kMix1;
  x = (x ^ (x >> 27)) * kMix2;
  return x ^ (x >> 31);
}

inline std::uint64_t piece_at(const std::int32_t* words) {
  std::uint64_t piece = 0;
  std::memcpy(&piece, words, sizeof piece);
  return piece;
}

}  // namespace

std::uint64_t data_digest(const std::int32_t* words, std::int32_t n) {
  std::uint64_t v[4] = {kStart[0], kStart[1], kStart[2], kStart[3]};
  const std::int64_t pieces = n > 0 ? n / 2 : 0;
  std::int64_t p = 0;
  // Four independent lanes: their multiplications overlap in the processor.
  for (; p + 4 <= pieces; p += 4) {
    const std::int32_t* at = words + 2 * p;
    v[0] = take(v[0], piece_at(at));
    v[1] = take(v[1], piece_at(at + 2));
    v[2] = take(v[2], piece_at(at + 4));
    v[3] = take(v[3], piece_at(at + 6));
  }
  for (; p < pieces; ++p) v[p % 4] = take(v[p % 4], piece_at(words + 2 * p));
  if (n > 0 && n % 2 != 0) {
    // The last word alone; the count below tells it from a zero word more.
    v[p % 4] = take(v[p % 4], static_cast<std::uint32_t>(words[n - 1]));
  }
  std::uint64_t h = mix(static_cast<std::uint64_t>(n > 0 ? n : 0) ^ kStart[0]);
  for (std::uint64_t lane : v) h = mix(h ^ lane);
  return h;
}

}  // namespace twine
