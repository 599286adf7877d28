// A tree over the B sides of a chain's stages, to find the first stage a
// pair rising through the chain might not pass without a decision.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "merge/input.h"
#include "records/label.h"

namespace twine {

class HeadTree {
 public:
  // A tree over `stages` stages (one or more), every B side first marked as
  // waiting for a read.
  explicit HeadTree(std::size_t stages);

  // Takes the state of stage `stage`'s B input: waiting for a read (its
  // pair used up and not ended), holding a pair, or ended (its last label
  // the floor). Called after every read of it, and when its pair is used up
  // at a time a pair rising from below may reach the stage before it reads
  // again; the tree answers for the states it was last given. False when
  // the stage's state is what it was (a pair at the step of the one
  // before): then every answer stays as it was too.
  bool set(std::size_t stage, const Input& b) { return put(stage, leaf_of(b)); }

  // set() for a B input that holds a pair of step `step`.
  bool hold(std::size_t stage, std::int32_t step) { return put(stage, {step, kNoneEnded}); }

  // The first stage at or after `from` whose B side is not certain to let a
  // pair of step `step` through untouched: one that waits for a read, holds
  // a pair of that step or an earlier one, or has ended at that step or a
  // later one. The number of stages when there is none. A stage not
  // returned would have its A pair written and read nothing else.
  std::size_t first_unsure(std::size_t from, std::int32_t step) const;

 private:
  // Over the stages below a node: the least step held, and the greatest
  // floor step of those ended. A stage waiting for a read counts as holding
  // the least step of all, so that no pair is sure to pass it. "None" is the
  // greatest (least) step: a pair at that very step is then never sure to
  // pass and is decided stage by stage, which is slower but exact.
  struct Node {
    std::int32_t min_held;
    std::int32_t max_floor;
  };

  // A held pair of a later step leaves merge_choice writing A, the earlier,
  // and reading A only; an ended B whose floor is at an earlier step does
  // the same, the pair lying after the floor.
  static bool sure(const Node& n, std::int32_t step) {
    return step < n.min_held && step > n.max_floor;
  }

  // A stage holds the least step of all while it waits for a read, and none
  // once ended; "none" is the greatest step held and the least floor.
  static constexpr std::int32_t kNoneHeld = std::numeric_limits<std::int32_t>::max();
  static constexpr std::int32_t kNoneEnded = std::numeric_limits<std::int32_t>::min();
  static constexpr std::int32_t kWaiting = std::numeric_limits<std::int32_t>::min();

  // The leaf of a stage whose B input is b. Its buffer is looked at only
  // when its label matters: an input not read yet has a buffer of fresh
  // pages that nothing should touch before the reader fills it.
  static Node leaf_of(const Input& b) {
    if (b.eof) return {kNoneHeld, b.buf[kStep]};
    if (b.read) return {kWaiting, kNoneEnded};
    return {b.buf[kStep], kNoneEnded};
  }

  bool put(std::size_t stage, Node leaf) {
    assert(stage < stages_);
    Node& at = nodes_[leaves_ + stage];
    if (leaf.min_held == at.min_held && leaf.max_floor == at.max_floor) return false;
    at = leaf;
    climb(leaves_ + stage);
    return true;
  }

  // Brings the ancestors of leaf i up to date.
  void climb(std::size_t i);

  std::size_t stages_;
  std::size_t leaves_;      // a power of two, at least stages_
  std::vector<Node> nodes_;  // node i has children 2i and 2i+1; leaf k is leaves_ + k
};

}  // namespace twine
