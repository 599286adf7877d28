// The pairs a user asks for by label: names, kinds, levels and time steps.
// Options of different keys must all hold (AND); the items of one key's
// list are alternatives (OR). An empty selection takes every pair.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace twine {

enum class SelectKey { name, kind, level, step };

// An inclusive range of signed 32-bit values; an open end is the type's
// limit.
struct SelectRange {
  std::int32_t low = INT32_MIN;
  std::int32_t high = INT32_MAX;
  bool contains(std::int32_t v) const { return low <= v && v <= high; }
};

struct Selection {
  std::vector<std::int32_t> names;  // character words, blank-padded to four
  std::vector<std::int32_t> kinds;
  std::vector<SelectRange> levels;
  std::vector<SelectRange> steps;
  bool by_name = false, by_kind = false, by_level = false, by_step = false;

  // True when no key was given: every pair is taken.
  bool takes_all() const { return !(by_name || by_kind || by_level || by_step); }

  // True when the label (words 0..7 of a record buffer, in memory form)
  // is taken.
  bool takes(const std::int32_t* label) const;
};

// Adds the comma-separated `list` for `key`: for names and kinds one to
// four characters each, compared as the listing shows them (blank-padded);
// for levels and steps a number or a range A:B with either end open
// ("100:", ":250"). A key given twice adds to its list. Returns what is
// wrong with the list, naming the item ("--level: \"1x\" is not a number or
// a range A:B"), empty when nothing is.
std::string add_selection(Selection& s, SelectKey key, std::string_view list);

// The option that sets `key`, as the user types it ("--name").
std::string_view selection_option(SelectKey key);

}  // namespace twine
