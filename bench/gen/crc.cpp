#include "gen/crc.h"

#include <array>

namespace bench {
namespace {

constexpr std::uint32_t kPoly = 0x04C11DB7u;

// tables[k][b]: the CRC of byte b followed by k zero bytes, so that eight
// bytes are folded in per step (slicing by eight).
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables make_tables() {
  Tables t{};
  for (std::uint32_t b = 0; b < 256; ++b) {
    std::uint32_t c = b << 24;
    for (int i = 0; i < 8; ++i) c = (c & 0x80000000u) ? (c << 1) ^ kPoly : c << 1;
    t[0][b] = c;
  }
  for (int k = 1; k < 8; ++k) {
    for (std::uint32_t b = 0; b < 256; ++b) {
      const std::uint32_t prev = t[k - 1][b];
      t[k][b] = (prev << 8) ^ t[0][prev >> 24];
    }
  }
  return t;
}

constexpr Tables kTables = make_tables();

std::uint32_t step_byte(std::uint32_t crc, unsigned char b) {
  return (crc << 8) ^ kTables[0][(crc >> 24) ^ b];
}

}  // namespace

void Cksum::update(const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  length_ += size;
  std::uint32_t crc = crc_;
  while (size >= 8) {
    const std::uint32_t hi = crc ^ (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                                    std::uint32_t{p[2]} << 8 | p[3]);
    crc = kTables[7][hi >> 24] ^ kTables[6][(hi >> 16) & 0xff] ^ kTables[5][(hi >> 8) & 0xff] ^
          kTables[4][hi & 0xff] ^ kTables[3][p[4]] ^ kTables[2][p[5]] ^ kTables[1][p[6]] ^
          kTables[0][p[7]];
    p += 8;
    size -= 8;
  }
  while (size-- > 0) crc = step_byte(crc, *p++);
  crc_ = crc;
}

std::uint32_t Cksum::value() const {
  // The length goes in least significant byte first, only as many bytes as
  // it needs.
  std::uint32_t crc = crc_;
  for (std::uint64_t n = length_; n != 0; n >>= 8) {
    crc = step_byte(crc, static_cast<unsigned char>(n & 0xff));
  }
  return ~crc;
}

}  // namespace bench
