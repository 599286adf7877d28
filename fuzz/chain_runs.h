// The runs that the fuzz target of the merge of many inputs compares
// (chain_check.cpp): the input's bytes cut into files, the merge as
// twine-chain runs it (fast path or plain chain, through a selection or
// not), the chain of two-input merges that defines it, and the files as a
// selection would leave them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/options/selection.h"

namespace twine::fuzz {

// What one input of a run read, merged, dropped and skipped.
struct Counts {
  std::int32_t read = 0;
  std::int32_t merged = 0;
  std::int32_t dropped = 0;
  std::int32_t skipped = 0;
  bool operator==(const Counts&) const = default;
};

// What a run gave: its events (for the merge as twine-chain runs it), its
// output bytes, and the counts of each input.
struct Result {
  std::string listing;
  std::string output;
  std::vector<Counts> counts;
};

// The most inputs a cut gives.
inline constexpr std::size_t kMostInputs = 64;

// Cuts the input's bytes into the files of 2 to kMostInputs inputs in the
// scratch folder; returns how many. Byte 0 chooses the number N (2 + byte
// % 63); the next N - 1 bytes give the records (0 to 31) that inputs 1 to
// N - 1 take from the rest, walked by their leading length fields; input N
// takes what remains. A length field that does not fit, or a negative one
// (a record in pieces), ends the walk: the rest goes to the input at hand.
std::size_t cut_inputs(const std::uint8_t* data, std::size_t size);

// False when a label the reader could reach in one of the n input files
// would end the process (label_scan.h).
bool inputs_acceptable(std::size_t n);

// The selection the last byte draws: none for a quarter of the values,
// else one or two keys among names the seeds use, levels up to a bound and
// steps from a bound.
Selection draw_selection(std::uint8_t byte);

// The merge of the n input files as twine-chain runs it, by the fast path
// (ChainTree) or the plain chain of stages, each input read through
// `select` when it selects. Its listing holds every event: each read and
// what it did, each drop, each pair given out, the reader's warnings among
// them, and each input's end.
Result run_chain(std::size_t n, bool fast, const Selection& select = {});

// The chain's definition: twine IN1 IN2 T2; twine T2 IN3 T3; ... through
// intermediate files. Gives no listing; a pair read and not in the output
// was dropped.
Result run_definition(std::size_t n);

// Rewrites each input file as the file of its pairs read whole that
// `select` takes, followed unchanged by whatever the reader stops at.
void filter_inputs(std::size_t n, const Selection& select);

}  // namespace twine::fuzz
