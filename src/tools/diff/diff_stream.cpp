#include "tools/diff/diff_stream.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "tools/diff/pair_key.h"

namespace twine {
namespace {

// The names of a file's current step in the order met, and those of the
// step before: how the file orders its names, for a walk that meets two
// names at once.
class StepNames {
 public:
  void note(const std::int32_t* label) {
    if (!started_ || label[kStep] != step_) {
      previous_.swap(current_);
      current_.clear();
      step_ = label[kStep];
      started_ = true;
    }
    if (current_.empty() || current_.back() != label[kName]) current_.push_back(label[kName]);
  }

  // Whether `name` has come in the current step.
  bool in_current(std::int32_t name) const {
    return std::find(current_.begin(), current_.end(), name) != current_.end();
  }

  // Where `name` stood among the names of the step before, -1 when it was
  // not there.
  std::ptrdiff_t previous_place(std::int32_t name) const {
    const auto at = std::find(previous_.begin(), previous_.end(), name);
    return at == previous_.end() ? -1 : at - previous_.begin();
  }

 private:
  bool started_ = false;
  std::int32_t step_ = 0;
  std::vector<std::int32_t> current_, previous_;
};

// The names of one step whose pairs a file gave as its own while the other
// file stood at another name of that step. Should the other file show one
// of them later in that step, those pairs were its after all: the walk
// cannot go back, and the comparison goes by index.
class PassedNames {
 public:
  void add(std::int32_t step, std::int32_t name) {
    if (names_.empty() || step != step_) {
      step_ = step;
      names_.clear();
    }
    if (std::find(names_.begin(), names_.end(), name) == names_.end()) names_.push_back(name);
  }
  bool has(std::int32_t step, std::int32_t name) const {
    return !names_.empty() && step == step_ &&
           std::find(names_.begin(), names_.end(), name) != names_.end();
  }

 private:
  std::int32_t step_ = 0;
  std::vector<std::int32_t> names_;
};

// Whether two pairs taken in place lie in the same bytes: then they hold
// the same label and data (each file as the writer writes it, in the
// host's byte order), and no word of them need be compared.
bool same_file_bytes(const PairBytes& x, const PairBytes& y) {
  return x.at != nullptr && y.at != nullptr && x.size == y.size &&
         std::memcmp(x.at, y.at, x.size) == 0;
}

class Walk {
 public:
  Walk(DiffInput& a, DiffInput& b, SelectionTally& tally, const CompareOptions& o,
       PairIndex* kept[2], DiffReport& report)
      : in_{&a, &b}, kept_{kept[0], kept[1]}, tally_(tally), o_(o), report_(report) {}

  StreamResult run();

 private:
  DiffInput& in(Side s) { return *in_[static_cast<int>(s)]; }
  const std::int32_t* label(Side s) { return in(s).label(); }
  PairSeen seen(Side s) { return seen_pair(in(s).place(), in(s).label(), in(s).data_words()); }

  std::optional<StreamResult> advance(Side s);
  bool match();
  Side first_of_two_names();

  DiffInput* in_[2];
  PairIndex* kept_[2];
  SelectionTally& tally_;
  const CompareOptions& o_;
  DiffReport& report_;
  bool has_[2] = {false, false};
  StepNames names_[2];
  PassedNames passed_[2];
};

// Reads the next pair of side s. Returns how the walk ends when it cannot
// go on from there.
std::optional<StreamResult> Walk::advance(Side s) {
  const int k = static_cast<int>(s);
  DiffInput& input = in(s);
  has_[k] = false;
  switch (input.next(tally_)) {
    case ReadState::end: return std::nullopt;
    case ReadState::damaged:
      if (o_.allow_damaged) return std::nullopt;
      return StreamResult{StreamEnd::damaged, s};
    case ReadState::failed: return StreamResult{StreamEnd::failed, s};
    case ReadState::pair: break;
  }
  if (kept_[k] != nullptr) kept_[k]->add(input);
  if (!input.in_order()) return StreamResult{StreamEnd::unordered, s};
  const std::int32_t* l = input.label();
  names_[k].note(l);
  if (passed_[1 - k].has(l[kStep], l[kName])) {
    return StreamResult{StreamEnd::misaligned, s, l[kStep]};
  }
  has_[k] = true;
  return std::nullopt;
}

// Compares the two pairs of one key; true when they differ.
bool Walk::match() {
  const DiffInput& a = in(Side::a);
  const DiffInput& b = in(Side::b);
  if (same_file_bytes(a.file_bytes(), b.file_bytes())) {
    report_.identical(a.label()[kName]);
    return false;
  }
  const bool same_length = a.data_words() == b.data_words();
  const WordDiff words = same_length ? diff_words(a.data(), b.data(), a.data_words()) : WordDiff{};
  const bool same_labels = labels_agree(a.label(), b.label());
  if (same_length && words.count == 0 && same_labels) {
    report_.identical(a.label()[kName]);
    return false;
  }
  PairMatch m;
  m.key = key_of(a.label());
  m.a = seen(Side::a);
  m.b = seen(Side::b);
  m.words = words;
  m.data = !same_length      ? DataVerdict::lengths_differ
           : words.count > 0 ? DataVerdict::differ
                             : DataVerdict::same;
  report_.matched(m);
  return true;
}

// The side whose pair goes first when the two stand at different names of
// one step: a name the other file has already left behind in this step
// (that file holds no more of it here, unless it is out of order), else
// the name that came first in the step before (in either file), else the
// name first in the order of its characters, as a sorted file holds them.
Side Walk::first_of_two_names() {
  const std::int32_t na = label(Side::a)[kName];
  const std::int32_t nb = label(Side::b)[kName];
  if (names_[0].in_current(nb)) return Side::b;
  if (names_[1].in_current(na)) return Side::a;
  for (const StepNames& names : names_) {
    const std::ptrdiff_t pa = names.previous_place(na);
    const std::ptrdiff_t pb = names.previous_place(nb);
    if (pa >= 0 && pb >= 0) return pa < pb ? Side::a : Side::b;
  }
  return compare_text(na, nb) < 0 ? Side::a : Side::b;
}

StreamResult Walk::run() {
  for (Side s : {Side::a, Side::b}) {
    if (auto end = advance(s)) return *end;
  }
  while (has_[0] || has_[1]) {
    Side alone = Side::a;
    if (!has_[1]) {
      alone = Side::a;
    } else if (!has_[0]) {
      alone = Side::b;
    } else {
      const std::int32_t* la = label(Side::a);
      const std::int32_t* lb = label(Side::b);
      if (la[kStep] != lb[kStep]) {
        alone = la[kStep] < lb[kStep] ? Side::a : Side::b;
      } else if (la[kName] == lb[kName]) {
        if (la[kLevel] != lb[kLevel]) {
          alone = la[kLevel] < lb[kLevel] ? Side::a : Side::b;
        } else if (la[kKind] != lb[kKind]) {
          alone = compare_text(la[kKind], lb[kKind]) < 0 ? Side::a : Side::b;
        } else {
          if (match() && o_.brief) return {StreamEnd::stopped};
          for (Side s : {Side::a, Side::b}) {
            if (auto end = advance(s)) return *end;
          }
          continue;
        }
      } else {
        alone = first_of_two_names();
        passed_[static_cast<int>(alone)].add(la[kStep], label(alone)[kName]);
      }
    }
    report_.only_in(alone, key_of(label(alone)), 1, seen(alone));
    if (auto end = advance(alone)) return *end;
  }
  return {StreamEnd::done};
}

}  // namespace

StreamResult stream_compare(DiffInput& a, DiffInput& b, SelectionTally& tally,
                            const CompareOptions& o, PairIndex* kept[2], DiffReport& report) {
  return Walk(a, b, tally, o, kept, report).run();
}

}  // namespace twine
