// The keys of the last pair each stage of a chain handed on, kept so that
// handing one pair on through a whole run of stages costs one update.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "merge/merge_rule.h"

namespace twine {

class HandedOn {
 public:
  // For `stages` stages (one or more), none of which has handed a pair on.
  explicit HandedOn(std::size_t stages);

  // Stages first to last - 1 have handed on a pair with these keys.
  void assign(std::size_t first, std::size_t last, const MergeKeys& keys);

  // The keys of the last pair stage `stage` handed on; none before its first.
  std::optional<MergeKeys> get(std::size_t stage) const;

 private:
  // An assignment, newest with the highest time; time 0 is none.
  struct Tag {
    std::uint64_t time = 0;
    MergeKeys keys;
  };

  // A range is tagged on the few nodes that cover it exactly; a stage's
  // value is the newest tag on the path from its leaf to the root.
  std::size_t leaves_;      // a power of two, at least the stages
  std::vector<Tag> tags_;   // node i has children 2i and 2i+1; leaf k is leaves_ + k
  std::uint64_t now_ = 0;
};

}  // namespace twine
