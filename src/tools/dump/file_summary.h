// What the labels of one packed-record file hold, name by name: the summary
// that twine-dump --summary prints as text or as JSON. It is built from the
// labels alone, pair after pair, and its memory grows with the distinct
// names and levels of the file, never with the number of pairs.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace twine {

// The least and greatest of the values taken.
struct ValueRange {
  std::int32_t low = 0;
  std::int32_t high = 0;
  void take(std::int32_t v, bool first);
};

// Kinds kept per name: a name seldom has more than one, and a file with
// ever new kinds must not grow the summary without bound.
inline constexpr std::size_t kKindsKept = 8;

// Steps are counted as they change: a pair whose step differs from the
// step of the pair before (of the name, or of the file) starts a step. In a
// file in merge order that is the number of distinct steps, without
// keeping them.
struct StepCount {
  std::int64_t count = 0;
  std::int32_t first = 0;
  std::int32_t last = 0;
  void take(std::int32_t step);
};

// A place in the file and what was found there: the first pair out of
// merge order, or the damage that ended the file.
struct Place {
  std::int64_t pair = 0;  // from 1; 0: nothing was found
  std::int64_t byte = 0;  // where that pair starts
  std::string what;
};

struct NameSummary {
  std::int32_t name = 0;
  std::vector<std::int32_t> kinds;  // distinct, in first-seen order, at most kKindsKept
  bool more_kinds = false;          // kinds beyond those kept
  ValueRange dim1;
  ValueRange dim2;
  std::bitset<65> npack;            // bit p + 32 for packing density p
  std::vector<std::int32_t> levels; // distinct, ascending
  StepCount steps;
  std::int64_t pairs = 0;
  std::int64_t bytes = 0;           // of its label and data records, framing included
};

class FileSummary {
 public:
  // Takes the label of the next whole pair, which took `bytes` of the file.
  void add(const std::int32_t* label, std::int64_t bytes);

  // What the rest of the summary says of the file: its byte order, the
  // first pair out of merge order, the damage that ended it, or the error
  // of a file that could not be opened or read.
  void set_big_endian(bool big) { big_endian_ = big ? 1 : 0; }
  // What the file is read through ("zstd"; "" for none), once known.
  void set_compression(std::string_view method) {
    compression_ = method.empty() ? "none" : std::string(method);
  }
  void set_order_problem(Place p) { order_problem_ = std::move(p); }
  void set_damage(std::string_view kind, Place p) {
    damage_kind_ = kind;
    damage_ = std::move(p);
  }
  void set_error(int status, std::string message) {
    error_status_ = status;
    error_ = std::move(message);
  }

  // The summary as text lines: a column heading, one line per name in first-seen
  // order, the totals, then byte order, merge order (not known of a file that
  // could not be read to its end, unless a pair out of order came first),
  // and the damage or the read error that ended the file.
  std::string text() const;

  // The same as a JSON object (see twine-dump(1)).
  nlohmann::ordered_json json(const std::string& shown) const;

  const std::vector<NameSummary>& names() const { return names_; }

 private:
  NameSummary& entry(std::int32_t name);

  std::vector<NameSummary> names_;
  std::unordered_map<std::int32_t, std::size_t> index_;
  std::size_t last_ = 0;  // the entry of the pair before: most pairs share it
  StepCount steps_;
  std::int64_t pairs_ = 0;
  std::int64_t bytes_ = 0;
  int big_endian_ = -1;  // 1, 0, or -1 while the file's first length is not known
  std::string compression_;  // empty while not known
  Place order_problem_;
  std::string damage_kind_;
  Place damage_;
  int error_status_ = 0;
  std::string error_;
};

}  // namespace twine
