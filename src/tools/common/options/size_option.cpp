/*
 * Converts sizes between command-line text and byte counts.
 */
#include "tools/common/options/size_option.h"

#include <charconv>

namespace twine {

std::string parse_size(std::string_view option, std::string_view text, std::uint64_t& bytes) {
  std::uint64_t n = 0;
  const char* end = text.data() + text.size();
  const auto [at, err] = std::from_chars(text.data(), end, n);
  int shift = 0;
  if (at + 1 == end) {
    switch (*at) {
      case 'K': case 'k': shift = 10; break;
      case 'M': case 'm': shift = 20; break;
      case 'G': case 'g': shift = 30; break;
      default: shift = -1; break;
    }
  } else if (at != end) {
    shift = -1;
  }
  // The bound, 8589934591, is the same for every suffix and keeps even a shift by 30 below 2^63.
  // "512M" gives 512 << 20 = 536870912. On failure bytes is left untouched.
  if (err != std::errc() || at == text.data() || shift < 0 || n == 0 || n > (UINT64_MAX >> 31)) {
    return std::string(option) + ": \"" + std::string(text) +
           "\" is not a size (a number of bytes, or of K, M or G)";
  }
  bytes = n << shift;
  return {};
}

std::string size_text(std::uint64_t bytes) {
  // Only an exact multiple gets the larger unit: 1536 stays "1536 bytes". The lower limit keeps 0
  // from reading "0 MiB".
  if (bytes >= (std::uint64_t{1} << 20) && bytes % (std::uint64_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace twine
