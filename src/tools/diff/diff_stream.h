// The streaming walk of two files in merge order (see diff_compare.h).
#pragma once

#include <cstdint>

#include "tools/common/options/selection_tally.h"
#include "tools/diff/diff_compare.h"
#include "tools/diff/diff_input.h"
#include "tools/diff/diff_report.h"
#include "tools/diff/pair_index.h"

namespace twine {

enum class StreamEnd {
  done, stopped, damaged, failed,
  unordered,   // `side` is not in merge order
  misaligned,  // the names of `step` stand in another order in the two files
};

struct StreamResult {
  StreamEnd end = StreamEnd::done;
  Side side = Side::a;
  std::int32_t step = 0;
};

// Walks both files pair beside pair into `report`. The pairs of a file
// that cannot be read again (kept[side] not null) go to its index as they
// are read, so that a comparison by index can follow. May throw
// std::bad_alloc from that index.
StreamResult stream_compare(DiffInput& a, DiffInput& b, SelectionTally& tally,
                            const CompareOptions& o, PairIndex* kept[2], DiffReport& report);

}  // namespace twine
