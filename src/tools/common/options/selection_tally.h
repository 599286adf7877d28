// What a selection met as the inputs were read: which items of its lists
// some pair had, how many pairs it took, and the first few names and kinds
// the inputs hold. A selection that took nothing is a failure of every
// command (a name typed in the wrong case takes no pair, and an empty
// output must not pass for a result); an item that met no pair while
// others took pairs is worth a warning.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/common/options/selection.h"

namespace twine {

class SelectionTally {
 public:
  explicit SelectionTally(const Selection& s);

  // The label of a pair read (words 0..7, in memory form), and whether the
  // selection takes it: notes the items its values meet, and counts it.
  bool takes(const std::int32_t* label);

  // Counts a pair taken without its label being looked at (the selection
  // takes every pair).
  void count_taken() { ++taken_; }

  const Selection& selection() const { return *s_; }
  std::int64_t taken() const { return taken_; }

  // Whether the run's result is acceptable: something was taken, or no
  // selection was given, or an empty result was allowed.
  bool acceptable(bool allow_empty) const {
    return taken_ > 0 || s_->takes_all() || allow_empty;
  }

  // One message per list item that met no pair of any input, without the
  // program's name: "--name "t" matched no pair of any input: the inputs
  // hold the names T, U, PS (names compare as written, case included)".
  // Where every item met some pair but no pair met them all, one line
  // says so (only when nothing was taken).
  std::vector<std::string> unmatched() const;

  // Reports on standard error, for `program`, what the tally found once
  // every input was read: a run that took nothing (unless allowed) gets one
  // line per item that met nothing and a last line saying what to do
  // (`unchanged` says what was left as it was); a run that took pairs gets
  // a warning per item that met none. Returns acceptable(allow_empty).
  bool report(std::string_view program, bool allow_empty, std::string_view unchanged) const;

 private:
  // The values seen of a text key, the first few, in the order met.
  struct Seen {
    std::vector<std::int32_t> values;
    std::int32_t last = 0;
    bool any = false;
    void note(std::int32_t v);
  };

  const Selection* s_;
  std::vector<bool> name_met_, kind_met_, level_met_, step_met_;
  Seen names_, kinds_;
  std::int64_t taken_ = 0;
};

// The most values of a name or kind a message shows.
inline constexpr std::size_t kShownValues = 8;

}  // namespace twine
