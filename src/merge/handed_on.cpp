#include "merge/handed_on.h"

#include <cassert>

namespace twine {

HandedOn::HandedOn(std::size_t stages) : leaves_(1) {
  assert(stages >= 1);
  while (leaves_ < stages) leaves_ *= 2;
  times_.resize(2 * leaves_);
  keys_.resize(2 * leaves_);
  cover_.reserve(128);  // at most two nodes a level
}

void HandedOn::assign_range(std::size_t first, std::size_t last, const MergeKeys& keys) {
  assert(first <= last && last <= leaves_);
  if (first == last) return;
  for (std::size_t node : cover_) keys_[node] = last_keys_;
  last_keys_ = keys;
  ++now_;
  last_first_ = first;
  last_end_ = last;
  cover_.clear();
  for (std::size_t l = first + leaves_, r = last + leaves_; l < r; l /= 2, r /= 2) {
    if (l % 2 == 1) cover_.push_back(l++);
    if (r % 2 == 1) cover_.push_back(--r);
  }
  for (std::size_t node : cover_) {
    times_[node] = now_;
    keys_[node] = keys;
  }
}

std::optional<MergeKeys> HandedOn::get(std::size_t stage) const {
  assert(stage < leaves_);
  if (now_ > 0 && stage >= last_first_ && stage < last_end_) return last_keys_;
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
