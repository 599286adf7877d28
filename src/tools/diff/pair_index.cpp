/*
 * Reduces each pair read to its label, place and data digest, then sorts these entries by key, so
 * that files out of merge order can be matched without their data in memory.
 */
#include "tools/diff/pair_index.h"

#include <algorithm>
#include <cstring>

#include "merge/input.h"
#include "records/words.h"
#include "tools/diff/data_digest.h"
#include "tools/diff/pair_key.h"

namespace twine {

void PairIndex::add(const DiffInput& in) {
  IndexEntry e;
  std::memcpy(e.label, in.label(), sizeof e.label);
  e.byte = in.place().byte;
  e.pair = in.place().pair;
  e.digest = data_digest(in.data(), in.data_words());
  entries_.push_back(e);
}

void PairIndex::sort() {
  std::sort(entries_.begin(), entries_.end(), [](const IndexEntry& x, const IndexEntry& y) {
    const int c = compare_keys(key_of(x.label), key_of(y.label));
    // std::sort may reorder equal elements, so the byte offset breaks ties and keeps a repeated
    // key's occurrences in file order.
    return c != 0 ? c < 0 : x.byte < y.byte;
  });
}

std::int32_t label_words(const std::int32_t* label) {
  return static_cast<std::int32_t>(
      label_data_words(label, machtyp, kBufferWords - kLabelWords).count);
}

}  // namespace twine
