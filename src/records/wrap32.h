// 32-bit two's-complement arithmetic that wraps, as the file format's integer
// words do. Computed in unsigned arithmetic so no signed overflow can occur.
#pragma once

#include <cstdint>

namespace twine {

constexpr std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr std::int32_t wrap_sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

constexpr std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// |a|, where the most negative value stays negative (as on the hardware).
constexpr std::int32_t wrap_abs(std::int32_t a) {
  return a < 0 ? wrap_sub(0, a) : a;
}

// Division truncating toward zero; the one overflowing case (most negative
// value divided by -1) wraps to the most negative value. b must not be 0.
constexpr std::int32_t wrap_div(std::int32_t a, std::int32_t b) {
  return (b == -1) ? wrap_sub(0, a) : a / b;
}

// Remainder with the sign of the dividend. b must not be 0.
constexpr std::int32_t wrap_mod(std::int32_t a, std::int32_t b) {
  return (b == -1) ? 0 : a % b;
}

}  // namespace twine
