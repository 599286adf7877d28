// The comparison of two files pair by pair, in one of two ways.
//
// Streaming: when both files are in merge order, each is read once, pair
// beside pair, in constant memory. A file in merge order holds each key
// once, so the walk can tell at each step which pair goes first, and a pair
// it matches is matched as the index below would match it.
//
// Indexed: once a file turns out not to be in merge order (or the names of
// a step stand in another order in the two files, which the walk cannot
// follow), both are indexed whole, sorted by key and matched occurrence by
// occurrence. A regular file is indexed from its start again and its pairs
// whose digests differ are read again to find their first word that
// differs; a pipe, read once, is indexed from the start as it streams, and
// then its digests alone decide.
//
// The streaming walk is the fast path, the indexed comparison its plain
// twin: force_index runs the plain one alone, which the tests and the fuzz
// target hold the walk to.
#pragma once

#include <cstdint>
#include <string>

#include "tools/common/options/selection_tally.h"
#include "tools/diff/diff_input.h"
#include "tools/diff/diff_report.h"

namespace twine {

struct CompareOptions {
  bool brief = false;          // stop at the first difference
  bool allow_damaged = false;  // a damaged file ends there; the comparison goes on
  bool force_index = false;    // compare by index from the start
};

enum class CompareEnd {
  done,       // both files compared to their ends
  stopped,    // brief: stopped at the first difference
  damaged,    // a damaged file stopped the comparison (without allow_damaged)
  failed,     // the system failed a read of a file
  no_memory,  // the index did not fit in memory
};

struct CompareOutcome {
  CompareEnd end = CompareEnd::done;
  Side side = Side::a;       // the file damaged or failed
  bool by_index = false;
  std::string index_reason;  // why the files were compared by index
  std::int64_t indexed = 0;  // pairs indexed, when memory ran out
};

// Compares the opened files a and b (the pairs `tally`'s selection takes),
// recording what it finds in `report`.
CompareOutcome compare_files(DiffInput& a, DiffInput& b, SelectionTally& tally,
                             const CompareOptions& o, DiffReport& report);

}  // namespace twine
