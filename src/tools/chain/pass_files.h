// The files of a merge in passes: how many inputs a pass may hold open, and
// the checks of every input that a run in one pass makes when it binds them
// all at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tools/chain/chain_args.h"
#include "tools/chain/chain_files.h"

namespace twine {

// Descriptors a merge in passes holds beside its inputs and the files of a
// run in one pass: the temporary file written (its descriptor and its
// lock), its log (the same), the lock of the temporary file read (whose
// descriptor is one of the pass's inputs), and its log (two).
inline constexpr std::uint64_t kPassFiles = 7;

// The descriptors a run of `a` holds beside its inputs, other than those
// open when it started: each output replaced at success (its descriptor and
// the lock on its new file), one written in place, the summary's lock and
// the one it is written through, the listing file, and two a new file
// takes while it is made (the folder read for leftovers, the file made
// before it is locked).
std::uint64_t descriptors_beside_inputs(const ChainArgs& a);

// The fewest inputs a pass may hold: the temporary file and three inputs.
// With fewer, each input would cost a pass over all before it.
inline constexpr std::size_t kMinPassWidth = 4;

// The inputs a pass may hold open under a limit of `limit` descriptors when
// `others` are needed beside them and the pass's own (kPassFiles); 0 when
// that is fewer than kMinPassWidth.
std::size_t pass_width(std::uint64_t limit, std::uint64_t others);

// The inputs of each pass of a merge of `n` inputs in passes of `width`
// (at least kMinPassWidth, below n): the first pass takes inputs [0,
// width), each later one the temporary file of the pass before and the
// next width - 1 inputs, the last the rest. Each as [first, end).
struct PassGroup {
  std::size_t first;
  std::size_t end;
};
std::vector<PassGroup> pass_groups(std::size_t n, std::size_t width);

// The groups of a merge in passes when each input's reading costs `costs`
// (input_memory()) and the inputs open at once may hold `budget` bytes:
// each pass as many inputs as its `width` files (the temporary file of the
// pass before among them) and the budget allow, and at least one.
std::vector<PassGroup> pass_groups_within(std::span<const std::uint64_t> costs,
                                          std::size_t width, std::uint64_t budget);

// Checks every input, one at a time, as a run in one pass does when it binds
// them all (a missing file, one that cannot be opened, a pipe that may not
// be read: the unit layer's report), and refuses an output, listing or file
// of dropped pairs that is the same file as an input (error 48, as in one
// pass). Returns what reading each input costs (input_memory()).
std::vector<std::uint64_t> check_inputs_for_passes(const ChainArgs& a);

// Binds the files of the run with the first pass's `inputs` inputs.
void open_first_pass(const ChainArgs& a, std::size_t inputs, ChainFiles& files);

}  // namespace twine
