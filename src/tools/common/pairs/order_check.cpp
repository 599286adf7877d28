/*
 * Checks each label against the one taken before it and against the names already finished in the
 * current step.
 */
#include "tools/common/pairs/order_check.h"

#include <algorithm>

#include "records/label.h"
#include "tools/common/text/text_form.h"

namespace twine {

std::string OrderCheck::next(const std::int32_t* label) {
  const std::int32_t step = label[kStep];
  const std::int32_t name = label[kName];
  const std::int32_t level = label[kLevel];
  std::string problem;
  if (!started_ || step != step_) {
    if (started_ && step < step_) {
      problem = "step " + std::to_string(step) + " after step " + std::to_string(step_);
    }
    // A new step, even a wrong earlier one, starts with no finished names.
    finished_.clear();
  } else if (name != name_) {
    // The name being left is finished, so for A, B, A the second A is found here.
    finished_.push_back(name_);
    if (std::find(finished_.begin(), finished_.end(), name) != finished_.end()) {
      problem = "name " + text_field_trimmed(name) + " again in step " + std::to_string(step) +
                " after other names";
    }
  } else if (level <= level_) {
    problem = "level " + std::to_string(level) + " of name " + text_field_trimmed(name) + " in step " +
              std::to_string(step) + " after level " + std::to_string(level_) +
              " (levels must increase)";
  }
  // Taken even when out of order: steps 5, 3, 4 give one problem, at 3.
  started_ = true;
  step_ = step;
  name_ = name;
  level_ = level;
  return problem;
}

}  // namespace twine
