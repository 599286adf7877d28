// What a comparison found, as it finds it: the differences (the first
// `max_shown` of them kept for the report, the others counted) and, per
// name, the pairs compared, identical, differing and found in one file only.
// It holds no data of the pairs: its memory grows with the names and the
// differences shown, not with the files.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "records/label.h"
#include "tools/diff/diff_input.h"
#include "tools/diff/pair_key.h"

namespace twine {

// The two files: A and B, as on the command line.
enum class Side : int { a = 0, b = 1 };

inline Side other(Side s) { return s == Side::a ? Side::b : Side::a; }

// A pair as a difference shows it: where it is and its label.
struct PairSeen {
  PairPlace at;
  std::int32_t label[kLabelWords] = {};
  std::int32_t words = 0;  // its data words
};

PairSeen seen_pair(const PairPlace& at, const std::int32_t* label, std::int32_t words);

// The words of two data records of one length against each other.
struct WordDiff {
  std::int64_t count = 0;   // words that differ
  std::int64_t first = -1;  // the first of them (from 0), -1 when none
  std::uint32_t a = 0;      // its value in A and in B
  std::uint32_t b = 0;
};

// The words of a and b that differ, counted word by word.
WordDiff diff_words_apart(const std::int32_t* a, const std::int32_t* b, std::int32_t n);

// Compares n words: whether they differ first (in line for a short record,
// where a call of memcmp costs more than the words), word by word only
// when they do.
inline WordDiff diff_words(const std::int32_t* a, const std::int32_t* b, std::int32_t n) {
  constexpr std::int32_t kShortData = 16;
  if (n <= 0) return {};
  if (n <= kShortData) {
    std::int32_t differ = 0;
    for (std::int32_t i = 0; i < n; ++i) differ |= a[i] ^ b[i];
    if (differ == 0) return {};
  } else if (std::memcmp(a, b, 4 * static_cast<std::size_t>(n)) == 0) {
    return {};
  }
  return diff_words_apart(a, b, n);
}

enum class DataVerdict {
  same,
  differ,            // the words are known (WordDiff)
  differ_by_digest,  // the digests differ; which words is not known
  lengths_differ,
};

// Two pairs of one key, matched, and what their comparison found.
struct PairMatch {
  PairKey key;
  std::int64_t occurrence = 1;  // of the key in each file, from 1
  PairSeen a, b;
  DataVerdict data = DataVerdict::same;
  WordDiff words;           // with DataVerdict::differ
  std::string unknown_why;  // with differ_by_digest: why the words are not known
};

// One line of detail.
enum class DiffLine { only_in_a, only_in_b, labels, data, lengths };

struct Difference {
  DiffLine line = DiffLine::only_in_a;
  PairKey key;
  std::int64_t occurrence = 1;
  std::optional<PairSeen> a, b;  // the pair in each file that holds it
  DataVerdict data = DataVerdict::same;
  WordDiff words;
  std::string unknown_why;
};

struct NameCounts {
  std::int32_t name = 0;
  std::int64_t compared = 0;
  std::int64_t identical = 0;
  std::int64_t differing = 0;
  std::int64_t only_in_a = 0;
  std::int64_t only_in_b = 0;
};

class DiffReport {
 public:
  explicit DiffReport(std::int64_t max_shown) : max_shown_(max_shown) {}

  // A pair of one file whose key the other file does not hold (or holds
  // fewer times).
  void only_in(Side side, const PairKey& key, std::int64_t occurrence, const PairSeen& pair);

  // Two matched pairs: a line for labels that differ, and one for data that
  // differ or are of different lengths.
  void matched(const PairMatch& m);

  // Two matched pairs found the same, of the name `name`: matched() without
  // a PairMatch to make, for the common case.
  void identical(std::int32_t name) {
    NameCounts& c = counts(name);
    ++c.compared;
    ++c.identical;
  }

  bool differs() const { return differences_ > 0; }
  std::int64_t max_shown() const { return max_shown_; }
  const std::vector<Difference>& shown() const { return shown_; }
  std::int64_t not_shown() const { return differences_ - static_cast<std::int64_t>(shown_.size()); }

  // Per name, in the order of the names' characters.
  std::vector<NameCounts> names() const;
  NameCounts totals() const;

 private:
  NameCounts& counts(std::int32_t name);
  void add(Difference d);

  std::int64_t max_shown_;
  std::int64_t differences_ = 0;  // lines of detail, shown or not
  std::vector<Difference> shown_;
  std::vector<NameCounts> names_;
  std::size_t last_ = 0;  // the entry of the name met last: pairs come by name
};

}  // namespace twine
