#include "merge/head_tree.h"

#include <algorithm>
#include <cassert>

#include "records/label.h"

namespace twine {
namespace {

constexpr std::int64_t kNoneHeld = std::int64_t{1} << 40;
constexpr std::int64_t kNoneEnded = -(std::int64_t{1} << 40);

}  // namespace

HeadTree::HeadTree(std::size_t stages) : stages_(stages), leaves_(1) {
  assert(stages >= 1);
  while (leaves_ < stages) leaves_ *= 2;
  // Leaves past the last stage hold nothing and wait for nothing: every
  // pair passes them, so a search runs off their end only past the top.
  nodes_.assign(2 * leaves_, Node{kNoneHeld, kNoneEnded, false});
  for (std::size_t k = 0; k < stages; ++k) nodes_[leaves_ + k].waiting = true;
  for (std::size_t i = leaves_ - 1; i >= 1; --i) {
    nodes_[i].waiting = nodes_[2 * i].waiting || nodes_[2 * i + 1].waiting;
  }
}

void HeadTree::set(std::size_t stage, const Input& b) {
  assert(stage < stages_);
  std::size_t i = leaves_ + stage;
  const std::int64_t step = b.buf[kStep];
  nodes_[i] = Node{kNoneHeld, kNoneEnded, false};
  if (b.eof) {
    nodes_[i].max_floor = step;
  } else if (b.read) {
    nodes_[i].waiting = true;
  } else {
    nodes_[i].min_held = step;
  }
  // Up to the root; an ancestor that comes out as it was leaves the rest as
  // they were.
  for (i /= 2; i >= 1; i /= 2) {
    const Node& l = nodes_[2 * i];
    const Node& r = nodes_[2 * i + 1];
    const Node n{std::min(l.min_held, r.min_held), std::max(l.max_floor, r.max_floor),
                 l.waiting || r.waiting};
    Node& old = nodes_[i];
    if (n.min_held == old.min_held && n.max_floor == old.max_floor && n.waiting == old.waiting) {
      break;
    }
    old = n;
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
  return i - leaves_;
}

}  // namespace twine
