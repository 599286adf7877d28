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
// and "b" for the two-input workloads, "in1" to "inN" for the workloads
// whose N inputs take turns (empty when the name is unknown).
std::vector<std::string> input_names(std::string_view workload);

// Receives a pair and the inputs that hold it, as indexes into input_names
// in increasing order; a pair in two inputs has the same label and content
// in both, and the merge writes it once.
using InputEmit = std::function<void(const PairSpec&, const std::vector<int>& inputs)>;

// Calls `emit` for every pair of the workload, in the order the merged
// output holds them, until the inputs hold about `bytes_per_input` bytes
// each on average. Returns false for an unknown workload name.
bool walk_workload(std::string_view workload, std::int64_t bytes_per_input, const InputEmit& emit);

// The default size of one input of the workload, in bytes (0 when the name
// is unknown).
std::int64_t default_bytes_per_input(std::string_view workload);

// The name whose pairs a selecting merge of the workload takes (empty for a
// workload merged whole).
std::string_view selected_name(std::string_view workload);

// The names of all workloads.
std::vector<std::string_view> workload_names();

}  // namespace bench
