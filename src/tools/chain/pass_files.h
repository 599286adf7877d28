// The files of a merge in passes: how many inputs a pass may hold open, and
// the checks of every input that a run in one pass makes when it binds them
// all at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/chain/chain_args.h"
#include "tools/chain/chain_files.h"

namespace twine {

// Descriptors a merge in passes holds beside its inputs and the files of a
// run in one pass: the temporary file written and the one read, and their
// logs.
inline constexpr std::uint64_t kPassFiles = 4;

// The fewest inputs a pass may hold: the temporary file and three inputs.
// With fewer, each input would cost a pass over all before it.
inline constexpr std::size_t kMinPassWidth = 4;

// The inputs a pass may hold open under a limit of `limit` descriptors when
// `others` are needed beside them; 0 when that is fewer than kMinPassWidth.
std::size_t pass_width(std::uint64_t limit, std::uint64_t others);

// Checks every input, one at a time, as a run in one pass does when it binds
// them all (a missing file, one that cannot be opened, a pipe that may not
// be read: the unit layer's report), refuses an output, listing or file of
// dropped pairs that is the same file as an input (error 48, as in one
// pass), then binds the files with the first pass's `width` inputs.
void open_files_for_passes(const ChainArgs& a, std::size_t width, ChainFiles& files);

}  // namespace twine
