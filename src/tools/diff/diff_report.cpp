/*
 * Turns each result of the comparison into per-name counts and, when something differs, lines of
 * detail. only_in() and matched() first find the name's entry through counts(), then hand their
 * lines to add(), which stores them up to the limit. names() and totals() are worked out from the
 * counts when asked for.
 */
#include "tools/diff/diff_report.h"

#include <algorithm>
#include <cstring>

namespace twine {

PairSeen seen_pair(const PairPlace& at, const std::int32_t* label, std::int32_t words) {
  PairSeen p;
  p.at = at;
  std::memcpy(p.label, label, sizeof p.label);
  p.words = words;
  return p;
}

WordDiff diff_words_apart(const std::int32_t* a, const std::int32_t* b, std::int32_t n) {
  WordDiff d;
  for (std::int32_t i = 0; i < n; ++i) {
    if (a[i] == b[i]) continue;
    // Only the first difference stores its place and values: 1 2 3 against 1 5 6 gives count 2,
    // first 1, a 2 and b 5.
    if (d.count++ == 0) {
      d.first = i;
      d.a = static_cast<std::uint32_t>(a[i]);
      d.b = static_cast<std::uint32_t>(b[i]);
    }
  }
  return d;
}

NameCounts& DiffReport::counts(std::int32_t name) {
  // The size test covers the empty list, where last_ is 0 but has no entry.
  if (last_ < names_.size() && names_[last_].name == name) return names_[last_];
  const auto at = std::find_if(names_.begin(), names_.end(),
                               [name](const NameCounts& c) { return c.name == name; });
  if (at != names_.end()) {
    last_ = static_cast<std::size_t>(at - names_.begin());
  } else {
    last_ = names_.size();
    names_.push_back({name});
  }
  return names_[last_];
}

void DiffReport::add(Difference d) {
  ++differences_;
  // With a limit of 2, five lines leave 2 kept and not_shown() at 3.
  if (static_cast<std::int64_t>(shown_.size()) < max_shown_) shown_.push_back(std::move(d));
}

void DiffReport::only_in(Side side, const PairKey& key, std::int64_t occurrence,
                         const PairSeen& pair) {
  NameCounts& c = counts(key.name);
  Difference d;
  d.key = key;
  d.occurrence = occurrence;
  if (side == Side::a) {
    ++c.only_in_a;
    d.line = DiffLine::only_in_a;
    d.a = pair;
  } else {
    ++c.only_in_b;
    d.line = DiffLine::only_in_b;
    d.b = pair;
  }
  add(std::move(d));
}

void DiffReport::matched(const PairMatch& m) {
  NameCounts& c = counts(m.key.name);
  ++c.compared;
  const bool labels_differ = !labels_agree(m.a.label, m.b.label);
  if (!labels_differ && m.data == DataVerdict::same) {
    ++c.identical;
    return;
  }
  ++c.differing;
  Difference d;
  d.key = m.key;
  d.occurrence = m.occurrence;
  d.a = m.a;
  d.b = m.b;
  if (labels_differ) {
    d.line = DiffLine::labels;
    // Passed as a copy, since d is filled in further for the data line. A pair that differs in
    // both gives two lines but counts once in differing.
    add(d);
  }
  if (m.data == DataVerdict::same) return;
  d.line = m.data == DataVerdict::lengths_differ ? DiffLine::lengths : DiffLine::data;
  d.data = m.data;
  d.words = m.words;
  d.unknown_why = m.unknown_why;
  add(std::move(d));
}

std::vector<NameCounts> DiffReport::names() const {
  // A copy is sorted because last_ is a position in names_.
  std::vector<NameCounts> sorted = names_;
  std::sort(sorted.begin(), sorted.end(), [](const NameCounts& x, const NameCounts& y) {
    return compare_text(x.name, y.name) < 0;
  });
  return sorted;
}

NameCounts DiffReport::totals() const {
  NameCounts t;
  for (const NameCounts& c : names_) {
    t.compared += c.compared;
    t.identical += c.identical;
    t.differing += c.differing;
    t.only_in_a += c.only_in_a;
    t.only_in_b += c.only_in_b;
  }
  return t;
}

}  // namespace twine
