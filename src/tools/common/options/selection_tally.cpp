/*
 * Wraps a Selection's test so that each label passed through it also leaves a trace, then turns
 * the traces into messages. takes marks the list items a label meets and counts the pairs taken;
 * unmatched lists the items left unmarked, and report prints those lines and decides whether the
 * run failed. The marks run parallel to the Selection's lists by index. The messages speak of all
 * the inputs, so report belongs after the last label.
 */
#include "tools/common/options/selection_tally.h"

#include <algorithm>

#include "records/label.h"
#include "records/words.h"
#include "tools/common/report/tool_output.h"
#include "tools/common/text/text_form.h"

namespace twine {
namespace {

void meet_words(const std::vector<std::int32_t>& items, std::int32_t v, std::vector<bool>& met) {
  // No stop at the first hit: an item given twice has two marks, and one left unset would be
  // reported as unmatched.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == v) met[i] = true;
  }
}

void meet_ranges(const std::vector<SelectRange>& items, std::int32_t v, std::vector<bool>& met) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].contains(v)) met[i] = true;
  }
}

// A text item as the user typed it: its characters without the blanks that
// pad it to four.
std::string word_text(std::int32_t word) { return printable(text_field_trimmed(word)); }

std::string range_text(const SelectRange& r) {
  // A range 5:5 reads back as "5", and an end at the type's limit is left out, so 100..2147483647
  // gives "100:".
  if (r.low == r.high) return std::to_string(r.low);
  std::string text;
  if (r.low != INT32_MIN) text += std::to_string(r.low);
  text += ':';
  if (r.high != INT32_MAX) text += std::to_string(r.high);
  return text;
}

// "the names T, U, PS" and "..." when there were more; "no pair at all".
std::string held(const char* plural, const std::vector<std::int32_t>& values, bool more) {
  if (values.empty()) return "the inputs hold no pair at all";
  std::string text = std::string("the inputs hold the ") + plural + " ";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ", ";
    text += word_text(values[i]);
  }
  if (more) text += ", ...";
  return text + " (" + plural + " compare as written, case included)";
}

constexpr const char* kUnmatched = " matched no pair of any input";

}  // namespace

void SelectionTally::Seen::note(std::int32_t v) {
  // Skips the search for runs of one value. any is needed because last starts at 0, which the
  // first word could equal.
  if (any && v == last) return;
  any = true;
  last = v;
  if (std::find(values.begin(), values.end(), v) != values.end()) return;
  // One more than shown, so that a message can say there were more.
  if (values.size() <= kShownValues) values.push_back(v);
}

// Keeps a pointer to s, which must outlive the tally. The marks are sized here, so items added to
// s later would be looked up past their end.
SelectionTally::SelectionTally(const Selection& s)
    : s_(&s),
      name_met_(s.names.size(), false),
      kind_met_(s.kinds.size(), false),
      level_met_(s.levels.size(), false),
      step_met_(s.steps.size(), false) {}

bool SelectionTally::takes(const std::int32_t* label) {
  const Selection& s = *s_;
  // Marks are set before the decision, so a pair refused by one key still counts as a match for
  // another: with --name T --level 500, a T at level 850 marks T.
  if (s.by_name) {
    names_.note(label[kName]);
    meet_words(s.names, label[kName], name_met_);
  }
  if (s.by_kind) {
    kinds_.note(label[kKind]);
    meet_words(s.kinds, label[kKind], kind_met_);
  }
  if (s.by_level) meet_ranges(s.levels, label[kLevel], level_met_);
  if (s.by_step) meet_ranges(s.steps, label[kStep], step_met_);
  const bool take = s.takes(label);
  if (take) ++taken_;
  return take;
}

std::vector<std::string> SelectionTally::unmatched() const {
  const Selection& s = *s_;
  std::vector<std::string> lines;
  const auto shown = [](const Seen& seen) {
    std::vector<std::int32_t> v = seen.values;
    if (v.size() > kShownValues) v.resize(kShownValues);
    return v;
  };
  for (std::size_t i = 0; i < s.names.size(); ++i) {
    if (name_met_[i]) continue;
    lines.push_back("--name \"" + word_text(s.names[i]) + "\"" + kUnmatched + ": " +
                    held("names", shown(names_), names_.values.size() > kShownValues));
  }
  for (std::size_t i = 0; i < s.kinds.size(); ++i) {
    if (kind_met_[i]) continue;
    lines.push_back("--kind \"" + word_text(s.kinds[i]) + "\"" + kUnmatched + ": " +
                    held("kinds", shown(kinds_), kinds_.values.size() > kShownValues));
  }
  for (std::size_t i = 0; i < s.levels.size(); ++i) {
    if (!level_met_[i]) lines.push_back("--level \"" + range_text(s.levels[i]) + "\"" + kUnmatched);
  }
  for (std::size_t i = 0; i < s.steps.size(); ++i) {
    if (!step_met_[i]) lines.push_back("--step \"" + range_text(s.steps[i]) + "\"" + kUnmatched);
  }
  // Every item is marked yet no pair passed, as when --name T --level 500 meets only T at 850 and
  // U at 500.
  if (lines.empty() && taken_ == 0 && !s.takes_all()) {
    lines.push_back("each list matched some pair, but no pair matched all of them at once");
  }
  return lines;
}

bool SelectionTally::report(std::string_view program, bool allow_empty,
                            std::string_view unchanged) const {
  if (s_->takes_all()) return true;
  const std::vector<std::string> lines = unmatched();
  // With allow_empty the same lines come out as warnings and the run passes.
  const bool failed = taken_ == 0 && !allow_empty;
  for (const std::string& line : lines) {
    tool_error(program, (failed ? "" : "warning: ") + line);
  }
  if (failed) {
    tool_error(program, "nothing selected: the selection took no pair of any input; " +
                            std::string(unchanged) +
                            "; correct the lists, or give --allow-empty to accept an empty result");
  }
  return !failed;
}

}  // namespace twine
