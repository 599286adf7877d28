#include "merge/handed_on.h"

#include <cassert>

namespace twine {

HandedOn::HandedOn(std::size_t stages) : leaves_(1) {
  assert(stages >= 1);
  while (leaves_ < stages) leaves_ *= 2;
  tags_.resize(2 * leaves_);
}

void HandedOn::assign(std::size_t first, std::size_t last, const MergeKeys& keys) {
  assert(first <= last && last <= leaves_);
  const Tag tag{++now_, keys};
  for (std::size_t l = first + leaves_, r = last + leaves_; l < r; l /= 2, r /= 2) {
    if (l % 2 == 1) tags_[l++] = tag;
    if (r % 2 == 1) tags_[--r] = tag;
  }
}

std::optional<MergeKeys> HandedOn::get(std::size_t stage) const {
  assert(stage < leaves_);
  const Tag* newest = &tags_[leaves_ + stage];
  for (std::size_t i = (leaves_ + stage) / 2; i >= 1; i /= 2) {
    if (tags_[i].time > newest->time) newest = &tags_[i];
  }
  if (newest->time == 0) return std::nullopt;
  return newest->keys;
}

}  // namespace twine
