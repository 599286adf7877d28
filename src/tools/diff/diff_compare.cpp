#include "tools/diff/diff_compare.h"

#include <new>
#include <optional>

#include "tools/diff/diff_stream.h"
#include "tools/diff/pair_index.h"

namespace twine {
namespace {

const char* side_name(Side s) { return s == Side::a ? "A" : "B"; }

// Reads the rest of a file into its index. kDone at its end (or at damage
// allowed), else how the comparison ends.
std::optional<CompareEnd> index_rest(DiffInput& in, SelectionTally& tally, bool allow_damaged,
                                     PairIndex& index) {
  for (;;) {
    switch (in.next(tally)) {
      case ReadState::pair: index.add(in); break;
      case ReadState::end: return std::nullopt;
      case ReadState::damaged:
        if (allow_damaged) return std::nullopt;
        return CompareEnd::damaged;
      case ReadState::failed: return CompareEnd::failed;
    }
  }
}

PairSeen seen_entry(const IndexEntry& e) {
  return seen_pair({e.pair, e.byte}, e.label, label_words(e.label));
}

// Why the words of two pairs whose digests differ cannot be compared: the
// files that cannot be read again.
std::string unread_files(const DiffInput& a, const DiffInput& b) {
  const auto why = [](const char* side, const DiffInput& in) {
    return std::string(side) + " (" + in.shown() + ")" +
           (in.rewindable() ? " is compressed: its pairs are read again only from its start"
                            : " can be read only once");
  };
  if (!a.rereadable() && !b.rereadable()) return why("A", a) + ", " + why("B", b);
  return a.rereadable() ? why("B", b) : why("A", a);
}

// Why the files were compared by index: a file out of merge order, else
// what the walk met (the names of a step in another order).
std::string index_reason(const DiffInput& a, const DiffInput& b, std::string walk_reason) {
  for (const DiffInput* in : {&a, &b}) {
    if (!in->order_problem()) continue;
    const OrderProblem& p = *in->order_problem();
    return std::string(side_name(in == &a ? Side::a : Side::b)) + " is not in merge order: " +
           place_text(p.at) + ": " + p.what;
  }
  return walk_reason;
}

class IndexWalk {
 public:
  IndexWalk(DiffInput& a, DiffInput& b, PairIndex index[2], bool brief, DiffReport& report)
      : a_(a), b_(b), ea_(index[0].entries()), eb_(index[1].entries()), brief_(brief),
        report_(report) {}

  // Compares the sorted indexes; the end, and the file that failed.
  CompareOutcome run();

 private:
  bool compare(const IndexEntry& x, const IndexEntry& y, std::int64_t occurrence,
               CompareOutcome& out);

  DiffInput& a_;
  DiffInput& b_;
  const std::vector<IndexEntry>& ea_;
  const std::vector<IndexEntry>& eb_;
  bool brief_;
  DiffReport& report_;
};

// Compares two matched entries; true when the walk goes on.
bool IndexWalk::compare(const IndexEntry& x, const IndexEntry& y, std::int64_t occurrence,
                        CompareOutcome& out) {
  PairMatch m;
  m.key = key_of(x.label);
  m.occurrence = occurrence;
  m.a = seen_entry(x);
  m.b = seen_entry(y);
  if (m.a.words != m.b.words) {
    m.data = DataVerdict::lengths_differ;
  } else if (x.digest != y.digest) {
    if (a_.rereadable() && b_.rereadable()) {
      for (DiffInput* in : {&a_, &b_}) {
        const IndexEntry& e = in == &a_ ? x : y;
        if (!in->read_again({e.pair, e.byte})) {
          out.end = CompareEnd::failed;
          out.side = in == &a_ ? Side::a : Side::b;
          return false;
        }
      }
      m.words = diff_words(a_.data(), b_.data(), m.a.words);
      m.data = m.words.count > 0 ? DataVerdict::differ : DataVerdict::same;
    } else {
      m.data = DataVerdict::differ_by_digest;
      m.unknown_why = unread_files(a_, b_);
    }
  }
  const bool differ = m.data != DataVerdict::same || !labels_agree(m.a.label, m.b.label);
  report_.matched(m);
  if (differ && brief_) out.end = CompareEnd::stopped;
  return !(differ && brief_);
}

CompareOutcome IndexWalk::run() {
  CompareOutcome out;
  out.by_index = true;
  std::size_t i = 0, j = 0;
  while (i < ea_.size() || j < eb_.size()) {
    int order = 0;
    if (i == ea_.size()) {
      order = 1;
    } else if (j == eb_.size()) {
      order = -1;
    } else {
      order = compare_keys(key_of(ea_[i].label), key_of(eb_[j].label));
    }
    const PairKey key = key_of(order > 0 ? eb_[j].label : ea_[i].label);
    // The run of the key in each file.
    std::size_t ni = 0, nj = 0;
    while (order <= 0 && i + ni < ea_.size() && key_of(ea_[i + ni].label) == key) ++ni;
    while (order >= 0 && j + nj < eb_.size() && key_of(eb_[j + nj].label) == key) ++nj;
    const std::size_t both = std::min(ni, nj);
    for (std::size_t k = 0; k < std::max(ni, nj); ++k) {
      const auto occurrence = static_cast<std::int64_t>(k + 1);
      if (k < both) {
        if (!compare(ea_[i + k], eb_[j + k], occurrence, out)) return out;
        continue;
      }
      const Side alone = k < ni ? Side::a : Side::b;
      const IndexEntry& e = alone == Side::a ? ea_[i + k] : eb_[j + k];
      report_.only_in(alone, key, occurrence, seen_entry(e));
      if (brief_) {
        out.end = CompareEnd::stopped;
        return out;
      }
    }
    i += ni;
    j += nj;
  }
  return out;
}

}  // namespace

CompareOutcome compare_files(DiffInput& a, DiffInput& b, SelectionTally& tally,
                             const CompareOptions& o, DiffReport& report) {
  PairIndex index[2];
  DiffInput* in[2] = {&a, &b};
  CompareOutcome out;
  try {
    if (!o.force_index) {
      PairIndex* kept[2] = {a.rewindable() ? nullptr : &index[0],
                            b.rewindable() ? nullptr : &index[1]};
      const StreamResult s = stream_compare(a, b, tally, o, kept, report);
      out.side = s.side;
      switch (s.end) {
        case StreamEnd::done: return out;
        case StreamEnd::stopped: out.end = CompareEnd::stopped; return out;
        case StreamEnd::damaged: out.end = CompareEnd::damaged; return out;
        case StreamEnd::failed: out.end = CompareEnd::failed; return out;
        case StreamEnd::unordered: break;
        case StreamEnd::misaligned:
          out.index_reason = "the names of step " + std::to_string(s.step) +
                             " stand in another order in A and B";
          break;
      }
      // What the walk found is found again, in the order of the index.
      report = DiffReport(report.max_shown());
    }
    out.by_index = true;
    // A regular file is indexed from its start again; a pipe goes on from
    // where the walk left it, its pairs so far in its index already.
    for (int k = 0; k < 2; ++k) {
      std::optional<CompareEnd> end;
      if (in[k]->rewindable()) {
        index[k].clear();
        if (!in[k]->rewind()) end = CompareEnd::failed;
      }
      if (!end) end = index_rest(*in[k], tally, o.allow_damaged, index[k]);
      if (end) {
        out.end = *end;
        out.side = static_cast<Side>(k);
        out.index_reason = index_reason(a, b, out.index_reason);
        return out;
      }
      index[k].sort();
    }
    const std::string reason = index_reason(a, b, out.index_reason);
    out = IndexWalk(a, b, index, o.brief, report).run();
    out.index_reason = reason;
    return out;
  } catch (const std::bad_alloc&) {
    out.end = CompareEnd::no_memory;
    out.indexed = static_cast<std::int64_t>(index[0].size() + index[1].size());
    return out;
  }
}

}  // namespace twine
