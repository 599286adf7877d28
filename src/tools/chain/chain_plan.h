// How twine-chain merges its inputs: in one pass, or in passes, so that the
// inputs open at once fit both the open-file limit and the memory budget
// (--memory: their decoders' windows above all), with the files bound for
// the first pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/chain/chain_args.h"
#include "tools/chain/chain_files.h"
#include "tools/chain/pass_files.h"

namespace twine {

struct ChainPlan {
  std::vector<PassGroup> groups;  // the inputs of each pass; one group: one pass
  bool for_memory = false;        // more passes than the open-file limit asks for
  std::uint64_t memory = 0;       // what reading all the inputs at once would take
  bool one_pass() const { return groups.size() == 1; }
};

// Plans the run of `a` with at most `width` inputs open at once (the
// open-file limit's), measuring what each input's reading takes, and binds
// the run's files for its first pass (every file, for a run in one pass).
ChainPlan plan_and_bind(const ChainArgs& a, std::size_t width, ChainFiles& files);

}  // namespace twine
