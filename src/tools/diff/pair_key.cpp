/*
 * Orders, compares and prints the keys and labels by which pairs of two files are matched.
 */
#include "tools/diff/pair_key.h"

#include <cstring>

#include "tools/common/text/text_form.h"

namespace twine {

// Comparing the words as integers would, on a little-endian host, let the last character weigh
// most; memcmp starts at the first.
int compare_text(std::int32_t a, std::int32_t b) {
  // In memory a character word holds its characters in reading order.
  return std::memcmp(&a, &b, sizeof a);
}

// Tests with < rather than subtracting, so steps or levels far apart cannot overflow.
int compare_keys(const PairKey& a, const PairKey& b) {
  if (a.step != b.step) return a.step < b.step ? -1 : 1;
  if (const int c = compare_text(a.name, b.name); c != 0) return c;
  if (a.level != b.level) return a.level < b.level ? -1 : 1;
  return compare_text(a.kind, b.kind);
}

bool labels_agree(const std::int32_t* a, const std::int32_t* b) {
  return a[kDim1] == b[kDim1] && a[kDim2] == b[kDim2] && a[kAux] == b[kAux] &&
         a[kNpack] == b[kNpack];
}

std::string key_text(const PairKey& k) {
  return text_field(k.kind) + number_field(k.step, 10) + "  " + text_field(k.name) +
         number_field(k.level, 10);
}

}  // namespace twine
