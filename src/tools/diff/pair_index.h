// The index of a file compared out of merge order: per pair its label,
// where it is and a digest of its data, never the data. 56 bytes a pair.
#pragma once

#include <cstdint>
#include <vector>

#include "records/label.h"
#include "tools/diff/diff_input.h"

namespace twine {

struct IndexEntry {
  std::int32_t label[kLabelWords];
  std::int64_t byte;
  std::int64_t pair;
  std::uint64_t digest;
};

// What the index costs a pair, as twine-diff(1) says.
inline constexpr std::size_t kIndexEntryBytes = 56;
static_assert(sizeof(IndexEntry) == kIndexEntryBytes);

class PairIndex {
 public:
  // Adds the pair in the input's buffer, its digest taken now. May throw
  // std::bad_alloc.
  void add(const DiffInput& in);
  void clear() { entries_.clear(); }
  std::size_t size() const { return entries_.size(); }

  // Puts the entries in the report's order (compare_keys), pairs of one
  // key in the order of the file.
  void sort();
  const std::vector<IndexEntry>& entries() const { return entries_; }

 private:
  std::vector<IndexEntry> entries_;
};

// The data words a label read whole implies.
std::int32_t label_words(const std::int32_t* label);

}  // namespace twine
