/*
 * Checks the four length words that frame a pair, reading each only after `avail` shows that its
 * bytes are at hand.
 */
#include "gen/framing.h"

#include <cstring>

namespace bench {

namespace {

constexpr std::int32_t kLabelBytes = 64;

std::int32_t length_at(const char* p) {
  std::int32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

std::int64_t pair_length(const char* p, std::uint64_t avail) {
  constexpr std::uint64_t label_record = 4 + kLabelBytes + 4;
  if (avail < 4) return 0;
  if (length_at(p) != kLabelBytes) return -1;
  // The extra 4 bytes are the data record's leading length, so both reads below end by byte 76 at
  // the latest.
  if (avail < label_record + 4) return 0;
  if (length_at(p + 4 + kLabelBytes) != kLabelBytes) return -1;
  const std::int32_t data = length_at(p + label_record);
  if (data < 0) return -1;
  const std::uint64_t total = label_record + 8 + static_cast<std::uint64_t>(data);
  if (avail < total) return 0;
  if (length_at(p + total - 4) != data) return -1;
  return static_cast<std::int64_t>(total);
}

}  // namespace bench
