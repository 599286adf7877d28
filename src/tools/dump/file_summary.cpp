/*
 * Gathers what a file's labels say, per name and in total, and renders it as a text table or a
 * JSON object. Each call of add finds or makes the entry for the label's name and updates it
 * together with the file's totals. Places of damage and disorder, a file error, the byte order and
 * the compression are kept beside the counts. Both renderings only read this state, so they belong
 * after the last add and after the setters. Names come out in the order they first appeared.
 */
#include "tools/dump/file_summary.h"

#include <algorithm>

#include "records/label.h"
#include "tools/common/text/text_form.h"

namespace twine {
namespace {

// The columns of the text form, each right-aligned with a blank at least
// before it (text columns are left-aligned).
constexpr std::size_t kNameColumns = 4;
constexpr std::size_t kKindColumns = 9;
constexpr int kDimsColumns = 13;
constexpr std::size_t kNpackColumns = 8;
constexpr int kLevelCountColumns = 7;
constexpr int kValueColumns = 11;
constexpr int kStepCountColumns = 9;
constexpr int kBytesColumns = 15;

// Text wider than the column is kept whole and pushes the rest of its row to the right.
std::string left(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string right(const std::string& text, int width) {
  const auto w = static_cast<std::size_t>(width);
  // At least one blank always comes first: "1x1" in 13 columns gets ten, while text of 13
  // characters or more gets one and widens the row.
  return text.size() < w ? std::string(w - text.size(), ' ') + text : " " + text;
}

std::string range_text(const ValueRange& r) {
  // One value prints alone, as "64"; a spread prints both ends, as "64..128".
  return r.low == r.high ? std::to_string(r.low)
                         : std::to_string(r.low) + ".." + std::to_string(r.high);
}

std::string kinds_text(const NameSummary& n) {
  std::string out;
  for (const std::int32_t kind : n.kinds) out += (out.empty() ? "" : ",") + text_field_trimmed(kind);
  // The trailing ",..." tells that further kinds were met but not kept.
  return n.more_kinds ? out + ",..." : out;
}

std::vector<int> npack_values(const std::bitset<65>& seen) {
  std::vector<int> values;
  // Bit p + 32 stands for density p: bit 0 is -32, bit 32 is 0 and bit 64 is 32. The values
  // therefore come out in ascending order.
  for (int p = -32; p <= 32; ++p) {
    if (seen[static_cast<std::size_t>(p + 32)]) values.push_back(p);
  }
  return values;
}

std::string npack_text(const std::bitset<65>& seen) {
  std::string out;
  for (const int p : npack_values(seen)) out += (out.empty() ? "" : ",") + std::to_string(p);
  return out;
}

nlohmann::ordered_json range_json(const ValueRange& r) {
  return {{"lowest", r.low}, {"highest", r.high}};
}

// Steps of no pair have no first and last.
nlohmann::ordered_json steps_json(const StepCount& s) {
  if (s.count == 0) return {{"count", 0}, {"first", nullptr}, {"last", nullptr}};
  return {{"count", s.count}, {"first", s.first}, {"last", s.last}};
}

nlohmann::ordered_json place_json(const Place& p) {
  // Pairs are numbered from 1, so pair 0 marks a place that was never set; text() and json() use
  // the same test.
  if (p.pair == 0) return nullptr;
  return {{"pair", p.pair}, {"byte", p.byte}, {"what", p.what}};
}

std::string place_text(const Place& p) {
  return "pair " + std::to_string(p.pair) + " at byte " + std::to_string(p.byte) + ": " + p.what;
}

}  // namespace

void ValueRange::take(std::int32_t v, bool first) {
  // The first value replaces both ends whatever they held, so a range that never includes 0 does
  // not report 0 as an end.
  low = first ? v : std::min(low, v);
  high = first ? v : std::max(high, v);
}

// Counts changes of step, not distinct values: 0, 0, 6, 6 gives 2, but 0, 6, 0 gives 3. The two
// agree when equal steps stand together, as in merge order. first and last are likewise the first
// and last met, not the lowest and highest.
void StepCount::take(std::int32_t step) {
  if (count == 0) first = step;
  if (count == 0 || step != last) ++count;
  last = step;
}

NameSummary& FileSummary::entry(std::int32_t name) {
  // Pairs of one name in a row skip the lookup in index_. The size test covers the first call,
  // when names_ is still empty.
  if (last_ < names_.size() && names_[last_].name == name) return names_[last_];
  // A new name is mapped to names_.size(), the position its entry takes just below; a known name
  // keeps its position and adds nothing.
  const auto [at, added] = index_.try_emplace(name, names_.size());
  if (added) {
    names_.emplace_back();
    names_.back().name = name;
  }
  last_ = at->second;
  return names_[last_];
}

void FileSummary::add(const std::int32_t* label, std::int64_t bytes) {
  NameSummary& n = entry(label[kName]);
  // Must be read before n.pairs is raised below, or the ranges would never be started from a first
  // value.
  const bool first = n.pairs == 0;
  if (std::find(n.kinds.begin(), n.kinds.end(), label[kKind]) == n.kinds.end()) {
    // The list stops at kKindsKept kinds; a further one only sets the flag, which bounds the
    // search above.
    if (n.kinds.size() < kKindsKept) {
      n.kinds.push_back(label[kKind]);
    } else {
      n.more_kinds = true;
    }
  }
  n.dim1.take(label[kDim1], first);
  n.dim2.take(label[kDim2], first);
  // The scan accepts densities within -32..32 only.
  n.npack.set(static_cast<std::size_t>(label[kNpack] + 32));
  // Keeps the levels sorted and without repeats: with 100 and 850 held, 500 goes in before 850 and
  // a second 500 is dropped. text() and json() rely on this when they take front and back as
  // lowest and highest.
  const auto level = std::lower_bound(n.levels.begin(), n.levels.end(), label[kLevel]);
  if (level == n.levels.end() || *level != label[kLevel]) n.levels.insert(level, label[kLevel]);
  n.steps.take(label[kStep]);
  ++n.pairs;
  n.bytes += bytes;
  // Fed by pairs of every name, so the total is not the sum of the names' counts: two names that
  // both occur at steps 0 and 6, in merge order, give 2 and not 4.
  steps_.take(label[kStep]);
  ++pairs_;
  bytes_ += bytes;
}

std::string FileSummary::text() const {
  std::string out = left("name", kNameColumns) + "  " + left("kind", kKindColumns) + right("dims", kDimsColumns) +
         "  " + left("npack", kNpackColumns) + right("levels", kLevelCountColumns) +
         right("lowest", kValueColumns) + right("highest", kValueColumns) +
         right("steps", kStepCountColumns) + right("first", kValueColumns) +
         right("last", kValueColumns) + right("pairs", kValueColumns) +
         right("bytes", kBytesColumns) + "\n";
  // front and back need a level to be present; add makes an entry and gives it its first level in
  // the same call.
  for (const NameSummary& n : names_) {
    out += left(text_field_trimmed(n.name), kNameColumns) + "  " + left(kinds_text(n), kKindColumns) +
           right(range_text(n.dim1) + "x" + range_text(n.dim2), kDimsColumns) + "  " +
           left(npack_text(n.npack), kNpackColumns) +
           number_field(static_cast<std::int64_t>(n.levels.size()), kLevelCountColumns) +
           number_field(n.levels.front(), kValueColumns) +
           number_field(n.levels.back(), kValueColumns) +
           number_field(n.steps.count, kStepCountColumns) +
           number_field(n.steps.first, kValueColumns) + number_field(n.steps.last, kValueColumns) +
           number_field(n.pairs, kValueColumns) + number_field(n.bytes, kBytesColumns) + "\n";
  }
  // Without pairs there is no first or last step, so the total row shows "-" for both.
  const bool any = steps_.count > 0;
  const std::string names = std::to_string(names_.size()) + (names_.size() == 1 ? " name" : " names");
  // The label spans the name and kind columns, 4 + 2 + 9 = 15, and the blanks span the 52 columns
  // from dims to highest. The step count thus falls under its heading; a column added to the table
  // must be added here too.
  out += left("total " + names, kNameColumns + 2 + kKindColumns) +
         std::string(kDimsColumns + 2 + kNpackColumns + kLevelCountColumns + 2 * kValueColumns, ' ') +
         number_field(steps_.count, kStepCountColumns) +
         (any ? number_field(steps_.first, kValueColumns) : right("-", kValueColumns)) +
         (any ? number_field(steps_.last, kValueColumns) : right("-", kValueColumns)) +
         number_field(pairs_, kValueColumns) + number_field(bytes_, kBytesColumns) + "\n";
  // Negative means the order was never set, 1 is big-endian and other values print as
  // little-endian.
  out += std::string("byte order: ") +
         (big_endian_ < 0 ? "not known" : big_endian_ == 1 ? "big-endian" : "little-endian") + "\n";
  if (!compression_.empty() && compression_ != "none") out += "compression: " + compression_ + "\n";
  out += "merge order: ";
  // Tested before damage and errors, because one pair out of order settles the answer even if the
  // rest could not be read. "yes" needs a file read to its end.
  if (order_problem_.pair != 0) {
    out += "no, " + place_text(order_problem_) + "\n";
  } else if (damage_.pair != 0 || !error_.empty()) {
    out += "not known: the file could not be read to its end\n";
  } else {
    out += "yes\n";
  }
  if (damage_.pair != 0) out += "damaged: " + place_text(damage_) + "\n";
  if (!error_.empty()) out += "error: " + error_ + "\n";
  return out;
}

nlohmann::ordered_json FileSummary::json(const std::string& shown) const {
  nlohmann::ordered_json names = nlohmann::ordered_json::array();
  for (const NameSummary& n : names_) {
    nlohmann::ordered_json kinds = nlohmann::ordered_json::array();
    for (const std::int32_t kind : n.kinds) kinds.push_back(text_field_trimmed(kind));
    names.push_back({{"name", text_field_trimmed(n.name)},
                     {"kinds", kinds},
                     {"more_kinds", n.more_kinds},
                     {"dim1", range_json(n.dim1)},
                     {"dim2", range_json(n.dim2)},
                     {"npack", npack_values(n.npack)},
                     {"levels",
                      {{"count", n.levels.size()}, {"lowest", n.levels.front()}, {"highest", n.levels.back()}}},
                     {"steps", steps_json(n.steps)},
                     {"pairs", n.pairs},
                     {"bytes", n.bytes}});
  }
  // Three values: true for in order, false for a pair found out of order, and null when reading
  // stopped early with no disorder seen.
  nlohmann::ordered_json merge_order = true;
  if (order_problem_.pair != 0) {
    merge_order = false;
  } else if (damage_.pair != 0 || !error_.empty()) {
    merge_order = nullptr;
  }
  nlohmann::ordered_json damage = nullptr;
  if (damage_.pair != 0) {
    damage = {{"kind", damage_kind_}, {"pair", damage_.pair}, {"byte", damage_.byte},
              {"what", damage_.what}};
  }
  nlohmann::ordered_json error = nullptr;
  // The message text decides whether there is an error, so a status with an empty message would be
  // left out.
  if (!error_.empty()) error = {{"status", error_status_}, {"message", error_}};
  // ordered_json keeps members in the order given here. What is not known is written as null
  // rather than omitted, so each file's object has the same members.
  return {{"file", shown},
          {"byte_order", big_endian_ < 0 ? nlohmann::ordered_json(nullptr)
                                         : nlohmann::ordered_json(big_endian_ == 1 ? "big" : "little")},
          {"compression", compression_.empty() ? nlohmann::ordered_json(nullptr)
                                               : nlohmann::ordered_json(compression_)},
          {"merge_order", merge_order},
          {"order_problem", place_json(order_problem_)},
          {"damage", damage},
          {"error", error},
          {"names", names},
          {"totals", {{"names", names_.size()}, {"steps", steps_json(steps_)}, {"pairs", pairs_}, {"bytes", bytes_}}}};
}

}  // namespace twine
