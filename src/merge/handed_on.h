// The keys of the last pair each stage of a chain handed on, kept so that
// handing one pair on through a whole run of stages costs one update.
#pragma once

#include <array>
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
  void assign(std::size_t first, std::size_t last, const MergeKeys& keys) {
    if (now_ > 0 && first == last_first_ && last == last_end_) {
      // The covering nodes take these keys when another range is assigned;
      // until then get() answers the range from last_keys_.
      last_keys_ = keys;
      return;
    }
    assign_range(first, last, keys);
  }

  // The keys of the last pair stage `stage` handed on; none before its first.
  std::optional<MergeKeys> get(std::size_t stage) const;

 private:
  // A range is tagged with the time of its assignment, on the few nodes that
  // cover it exactly; a stage's value is the one of the newest tag on the
  // path from its leaf to the root. Time 0 is none.
  std::size_t leaves_;                 // a power of two, at least the stages
  std::vector<std::uint64_t> times_;   // node i has children 2i and 2i+1; leaf k is leaves_ + k
  std::vector<MergeKeys> keys_;        // the keys assigned at that time
  std::uint64_t now_ = 0;

  // The last assignment: its range, its keys and the nodes that cover it.
  // The pairs of one input's turn are handed on over the same run of stages
  // one after the other: such an assignment only replaces last_keys_, which
  // answers for the stages of the range (the covering nodes hold the newest
  // tags there) and is written to those nodes when another range comes.
  std::size_t last_first_ = 0;
  std::size_t last_end_ = 0;
  MergeKeys last_keys_;
  std::array<std::size_t, 2 * 64> cover_{};  // at most two nodes a level
  std::size_t covers_ = 0;

  void assign_range(std::size_t first, std::size_t last, const MergeKeys& keys);
};

}  // namespace twine
