// The order a merge input should have: steps never decrease, within a step
// the pairs of one name stand together, and their levels increase.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/label.h"

namespace twine {

class OrderCheck {
 public:
  // Takes the label of the next pair. Returns an empty string when it may
  // follow the labels taken before, else what is out of order.
  std::string next(const std::int32_t* label);

  // next() for the usual pair, in line: the next level of the name in the
  // step. True when the label is that pair (and taken), false when next()
  // must decide.
  bool next_level(const std::int32_t* label) {
    if (!started_ || label[kStep] != step_ || label[kName] != name_ || label[kLevel] <= level_) {
      return false;
    }
    level_ = label[kLevel];
    return true;
  }

 private:
  bool started_ = false;
  std::int32_t step_ = 0;
  std::int32_t name_ = 0;
  std::int32_t level_ = 0;
  std::vector<std::int32_t> finished_;  // names of this step that are done
};

}  // namespace twine
