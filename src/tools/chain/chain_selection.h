// The selection of twine-chain (--name, --kind, --level, --step) as the
// filter its inputs read through.
#pragma once

#include "merge/input.h"
#include "tools/common/options/selection.h"

namespace twine {

// The filter that gives the merge only the pairs `s` takes; no filter at
// all when it takes every pair. `s` must outlive the inputs that use it.
PairFilter selection_filter(const Selection& s);

}  // namespace twine
