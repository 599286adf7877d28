// The selection of twine-chain (--name, --kind, --level, --step) as the
// filter its inputs read through, tallied as it goes.
#pragma once

#include "merge/input.h"
#include "tools/common/options/selection_tally.h"

namespace twine {

// The filter that gives the merge only the pairs the tally's selection
// takes, noting each label in the tally; no filter at all when the
// selection takes every pair. `tally` must outlive the inputs that use it.
PairFilter selection_filter(SelectionTally& tally);

}  // namespace twine
