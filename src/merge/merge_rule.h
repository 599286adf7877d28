// The merge order rule: which pair goes next, which is dropped, which input
// is read next. A pure decision on the label keys.
#pragma once

#include <cstdint>

namespace twine {

// The keys the merge looks at: label words step, name and level.
struct MergeKeys {
  std::int32_t step = 0;
  std::int32_t name = 0;
  std::int32_t level = 0;
};

// One input as the rule sees it: whether it holds a pair, and the keys of the
// label last read from it (all zero when none was ever read).
struct MergeInput {
  bool holds = false;
  MergeKeys keys;
};

enum class Pick { none, a, b };

struct MergeDecision {
  Pick written = Pick::none;
  bool read_a = false;
  bool read_b = false;
  std::int32_t pstep = 0;  // step of the pair last written (unchanged when none)
  std::int32_t pname = 0;  // name of the pair last written (unchanged when none)
};

// Asked only while at least one input holds a pair.
MergeDecision merge_choice(const MergeInput& a, const MergeInput& b, std::int32_t pstep,
                           std::int32_t pname);

}  // namespace twine
