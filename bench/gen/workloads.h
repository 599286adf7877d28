// The benchmark's workloads: what each input holds step by step, and the
// order in which the merge must write those pairs.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "gen/pairs.h"

namespace bench {

// Where a pair lives: in input A, in input B, or in both with the same label
// and content (the copy in B is then a duplicate that the merge drops).
enum class Side { a, b, both };

// Calls `emit` for every pair of the workload, in the order the merged
// output holds them, until each input holds about `bytes_per_input` bytes
// on average. Returns false for an unknown workload name.
bool walk_workload(std::string_view workload, std::int64_t bytes_per_input,
                   const std::function<void(const PairSpec&, Side)>& emit);

// The default size of one input of the workload, in bytes (0 when the name
// is unknown).
std::int64_t default_bytes_per_input(std::string_view workload);

// The names of all workloads.
std::vector<std::string_view> workload_names();

}  // namespace bench
