#include "merge/head_tree.h"

#include <algorithm>
#include <cassert>

namespace twine {

HeadTree::HeadTree(std::size_t stages) : stages_(stages), leaves_(1) {
  assert(stages >= 1);
  while (leaves_ < stages) leaves_ *= 2;
  // Leaves past the last stage hold nothing and wait for nothing: a search
  // that finds nothing before them runs off the end.
  nodes_.assign(2 * leaves_, Node{kNoneHeld, kNoneEnded});
  for (std::size_t k = 0; k < stages; ++k) nodes_[leaves_ + k].min_held = kWaiting;
  for (std::size_t i = leaves_ - 1; i >= 1; --i) {
    nodes_[i].min_held = std::min(nodes_[2 * i].min_held, nodes_[2 * i + 1].min_held);
  }
}

// Up to the root; an ancestor that comes out as it was leaves the rest as
// they were.
void HeadTree::climb(std::size_t i) {
  for (i /= 2; i >= 1; i /= 2) {
    const Node n{std::min(nodes_[2 * i].min_held, nodes_[2 * i + 1].min_held),
                 std::max(nodes_[2 * i].max_floor, nodes_[2 * i + 1].max_floor)};
    if (n.min_held == nodes_[i].min_held && n.max_floor == nodes_[i].max_floor) break;
    nodes_[i] = n;
  }
}

// Bottom up, so that a search that goes on from the stage after the one it
// last returned costs little when the next stop is near: from the leaf,
// whole subtrees that pass are stepped over to the right, climbing only
// while at a right child, and the first that does not is searched down.
std::size_t HeadTree::first_unsure(std::size_t from, std::int32_t step) const {
  if (from >= stages_) return stages_;
  std::size_t i = leaves_ + from;
  while (sure(nodes_[i], step)) {
    while (i % 2 == 1) {
      if (i == 1) return stages_;  // the root: everything after `from` passes
      i /= 2;
    }
    ++i;
  }
  while (i < leaves_) {
    i *= 2;
    if (sure(nodes_[i], step)) ++i;
  }
  // A pair at the greatest or least step is sure of no leaf, not even one
  // past the last stage.
  return std::min(i - leaves_, stages_);
}

}  // namespace twine
