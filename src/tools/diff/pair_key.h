// The key that matches the pairs of two files: kind, time step, name and
// level. The rest of a label (dimensions, auxiliary word, packing density)
// is compared once two pairs are matched.
#pragma once

#include <cstdint>
#include <string>

#include "records/label.h"

namespace twine {

struct PairKey {
  std::int32_t kind = 0;
  std::int32_t step = 0;
  std::int32_t name = 0;
  std::int32_t level = 0;

  bool operator==(const PairKey&) const = default;
};

// The key of a label (in-memory form).
inline PairKey key_of(const std::int32_t* label) {
  return {label[kKind], label[kStep], label[kName], label[kLevel]};
}

// Compares two character words (kind or name) in the reading order of
// their characters: negative, zero or positive.
int compare_text(std::int32_t a, std::int32_t b);

// The order of a report whose pairs are not read in merge order: by step,
// then name (its characters in reading order), then level, then kind.
// A file sorted so is in merge order, and the comparison of two such files
// reports in this order too.
int compare_keys(const PairKey& a, const PairKey& b);

// True when two labels agree beyond their keys: dimensions, auxiliary word
// and packing density.
bool labels_agree(const std::int32_t* a, const std::int32_t* b);

// The key in the columns of a label line: kind, the step in 10 columns, two
// blanks, the name and the level in 10 columns.
std::string key_text(const PairKey& k);

}  // namespace twine
