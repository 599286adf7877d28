#include "tools/chain/chain_plan.h"

#include <algorithm>
#include <numeric>

#include "tools/chain/input_memory.h"
#include "tools/common/compress/decode_ahead.h"
#include "tools/chain/record_buffers.h"
#include "unitio/units.h"

namespace twine {

ChainPlan plan_and_bind(const ChainArgs& a, std::size_t width, ChainFiles& files) {
  const std::size_t n = a.inputs.size();
  ChainPlan plan;
  std::vector<std::uint64_t> costs;
  // Before any input is read, also by the measures of the passes.
  set_decode_ahead_share(chain_decode_ahead_share(std::min(n, width)));
  if (width >= n) {
    // Every input may be open at once: bound now, each read-ahead filled
    // (its first read, which the merge makes anyway), so that each
    // compressed input's decoder is known before the outputs are made.
    files.bind_inputs(a);
    std::vector<std::int32_t> units;
    for (std::size_t k = 0; k < n; ++k) units.push_back(chain_input_unit(k));
    units_set_read_ahead(units, chain_read_ahead_share(n));
    for (const std::int32_t unit : units) input_memory_begin(unit);
    for (const std::int32_t unit : units) costs.push_back(input_memory(unit));
    plan.memory = std::accumulate(costs.begin(), costs.end(), std::uint64_t{0});
    if (plan.memory <= a.memory) {
      files.open_outputs(a);
      plan.groups = {{0, n}};
      return plan;
    }
    ChainFiles::release_inputs(a);
    width = n;
  } else {
    costs = check_inputs_for_passes(a);
    plan.memory = std::accumulate(costs.begin(), costs.end(), std::uint64_t{0});
  }
  plan.groups = pass_groups_within(costs, width, a.memory);
  plan.for_memory = width >= n || plan.groups.size() > pass_groups(n, width).size();
  open_first_pass(a, plan.groups.front().end, files);
  return plan;
}

}  // namespace twine
