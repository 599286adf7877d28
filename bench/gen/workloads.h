// The benchmark's workloads: what each input holds step by step, and the
// order in which the merge must write those pairs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gen/pairs.h"

namespace bench {

// The inputs of a workload, named as their files are without ".rec": "a"
// and "b" for the two-input workloads, "in1" to "in8" for `many` (empty
// when the name is unknown).
std::vector<std::string> input_names(std::string_view workload);

// Calls `emit` for every pair of the workload, in the order the merged
// output holds them, with the set of inputs that hold it (bit i for input i
// of input_names; a pair in two inputs has the same label and content in
// both, and the merge writes it once), until the inputs hold about
// `bytes_per_input` bytes each on average. Returns false for an unknown
// workload name.
bool walk_workload(std::string_view workload, std::int64_t bytes_per_input,
                   const std::function<void(const PairSpec&, unsigned inputs)>& emit);

// The default size of one input of the workload, in bytes (0 when the name
// is unknown).
std::int64_t default_bytes_per_input(std::string_view workload);

// The names of all workloads.
std::vector<std::string_view> workload_names();

}  // namespace bench
