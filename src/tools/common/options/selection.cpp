/*
 * Turns the user's comma-separated lists into a Selection and tests labels against it.
 * add_selection cuts a list into items, stores text items as words and numbers as inclusive
 * ranges, and sets the key's flag once the whole list has been read. takes looks only at flagged
 * keys, so a key that was not given refuses nothing. A bad item comes back as a message that names
 * the option and the item.
 */
#include "tools/common/options/selection.h"

#include <algorithm>
#include <charconv>

#include "records/label.h"
#include "records/words.h"
#include "tools/common/text/text_form.h"

namespace twine {
namespace {

bool any_equal(const std::vector<std::int32_t>& words, std::int32_t w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

bool any_contains(const std::vector<SelectRange>& ranges, std::int32_t v) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [v](const SelectRange& r) { return r.contains(v); });
}

// How an item of a list of numbers reads.
enum class NumberForm { good, malformed, out_of_range };

// A signed 32-bit decimal number, the whole of `text`: a number of more
// digits than the type holds is out of range, anything else not a number
// is malformed.
NumberForm parse_int32(std::string_view text, std::int32_t& value) {
  if (text.empty()) return NumberForm::malformed;
  // from_chars accepts a minus sign but no plus, so the plus is dropped first. A lone "+" leaves
  // nothing to parse and ends up malformed.
  if (text.front() == '+') text.remove_prefix(1);
  const char* end = text.data() + text.size();
  auto [at, err] = std::from_chars(text.data(), end, value);
  // Tested before the range error: from_chars passes over all the digits even when the value does
  // not fit, so "99999999999" is out of range while "99999999999x" is malformed.
  if (at != end) return NumberForm::malformed;
  if (err == std::errc::result_out_of_range) return NumberForm::out_of_range;
  return err == std::errc() ? NumberForm::good : NumberForm::malformed;
}

// A number, or a range A:B with either end open.
NumberForm parse_range(std::string_view item, SelectRange& r) {
  const std::size_t colon = item.find(':');
  if (colon == std::string_view::npos) {
    std::int32_t v = 0;
    const NumberForm form = parse_int32(item, v);
    r = {v, v};
    return form;
  }
  const std::string_view low = item.substr(0, colon);
  const std::string_view high = item.substr(colon + 1);
  // Both ends start at the type's limits and an empty side keeps its limit: "100:" gives
  // 100..2147483647, and ":" alone takes every value.
  r = SelectRange{};
  for (const auto& [text, end] : {std::pair{low, &r.low}, std::pair{high, &r.high}}) {
    if (text.empty()) continue;
    if (const NumberForm form = parse_int32(text, *end); form != NumberForm::good) return form;
  }
  return r.low <= r.high ? NumberForm::good : NumberForm::malformed;
}

std::string bad_item(SelectKey key, std::string_view item, std::string_view why) {
  return std::string(selection_option(key)) + ": \"" + printable(item) + "\" " +
         std::string(why);
}

}  // namespace

bool Selection::takes(const std::int32_t* label) const {
  if (by_kind && !any_equal(kinds, label[kKind])) return false;
  if (by_name && !any_equal(names, label[kName])) return false;
  if (by_level && !any_contains(levels, label[kLevel])) return false;
  if (by_step && !any_contains(steps, label[kStep])) return false;
  return true;
}

std::string_view selection_option(SelectKey key) {
  switch (key) {
    case SelectKey::name: return "--name";
    case SelectKey::kind: return "--kind";
    case SelectKey::level: return "--level";
    case SelectKey::step: return "--step";
  }
  return "";
}

std::string add_selection(Selection& s, SelectKey key, std::string_view list) {
  const bool text = key == SelectKey::name || key == SelectKey::kind;
  // For a key of the other sort the reference is bound but not used: a level key binds words to
  // kinds, yet only ranges is filled.
  std::vector<std::int32_t>& words = key == SelectKey::name ? s.names : s.kinds;
  std::vector<SelectRange>& ranges = key == SelectKey::level ? s.levels : s.steps;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    const std::string_view item =
        list.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                            : comma - start);
    // An empty item is refused for either sort, so "", "T," and "T,,U" are all errors.
    if (text) {
      if (item.empty() || item.size() > 4) {
        return bad_item(key, item, "is not one to four characters");
      }
      std::string padded(item);
      padded.resize(4, ' ');
      words.push_back(nc4to8(padded));
    } else {
      SelectRange r;
      const NumberForm form = parse_range(item, r);
      if (form == NumberForm::out_of_range) {
        return bad_item(key, item, "is out of range: a number here is from -2147483648 to "
                                   "2147483647");
      }
      if (form == NumberForm::malformed) {
        return bad_item(key, item, "is not a number or a range A:B (A not above B, either end may "
                                   "be left open)");
      }
      ranges.push_back(r);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // Reached only when every item was good. After an error the items before the bad one stay in the
  // lists, but this call has set no flag.
  switch (key) {
    case SelectKey::name: s.by_name = true; break;
    case SelectKey::kind: s.by_kind = true; break;
    case SelectKey::level: s.by_level = true; break;
    case SelectKey::step: s.by_step = true; break;
  }
  return {};
}

}  // namespace twine
