#include "merge/handed_on.h"

#include <cassert>

namespace twine {

HandedOn::HandedOn(std::size_t stages) : leaves_(1) {
  assert(stages >= 1);
  while (leaves_ < stages) leaves_ *= 2;
  times_.resize(2 * leaves_);
  keys_.resize(2 * leaves_);
}

void HandedOn::assign_range(std::size_t first, std::size_t last, const MergeKeys& keys) {
  assert(first <= last && last <= leaves_);
  if (first == last) return;
  // The range before takes its last keys now; this one's are written to
  // its nodes when the next range comes (until then get() answers from
  // last_keys_, and no stage outside the range has one of them on its path).
  for (std::size_t i = 0; i < covers_; ++i) keys_[cover_[i]] = last_keys_;
  last_keys_ = keys;
  ++now_;
  last_first_ = first;
  last_end_ = last;
  covers_ = 0;
  for (std::size_t l = first + leaves_, r = last + leaves_; l < r; l /= 2, r /= 2) {
    if (l % 2 == 1) cover_[covers_++] = l++;
    if (r % 2 == 1) cover_[covers_++] = --r;
  }
  for (std::size_t i = 0; i < covers_; ++i) times_[cover_[i]] = now_;
}

std::optional<MergeKeys> HandedOn::get(std::size_t stage) const {
  assert(stage < leaves_);
  // Nothing handed on yet (the first pair rising through every stage).
  if (now_ == 0) return std::nullopt;
  if (stage >= last_first_ && stage < last_end_) return last_keys_;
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
