#include "merge/handed_on.h"

#include <cassert>

namespace twine {

HandedOn::HandedOn(std::size_t stages) : leaves_(1) {
  assert(stages >= 1);
  while (leaves_ < stages) leaves_ *= 2;
  times_.resize(2 * leaves_);
  keys_.resize(2 * leaves_);
}

void HandedOn::assign(std::size_t first, std::size_t last, const MergeKeys& keys) {
  assert(first <= last && last <= leaves_);
  ++now_;
  for (std::size_t l = first + leaves_, r = last + leaves_; l < r; l /= 2, r /= 2) {
    if (l % 2 == 1) {
      times_[l] = now_;
      keys_[l++] = keys;
    }
    if (r % 2 == 1) {
      times_[--r] = now_;
      keys_[r] = keys;
    }
  }
}

std::optional<MergeKeys> HandedOn::get(std::size_t stage) const {
  assert(stage < leaves_);
  std::size_t newest = leaves_ + stage;
  std::uint64_t time = times_[newest];
  for (std::size_t i = newest / 2; i >= 1; i /= 2) {
    const bool newer = times_[i] > time;
    newest = newer ? i : newest;
    time = newer ? times_[i] : time;
  }
  if (time == 0) return std::nullopt;
  return keys_[newest];
}

}  // namespace twine
