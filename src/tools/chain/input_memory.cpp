#include "tools/chain/input_memory.h"

#include "unitio/framing.h"
#include "unitio/stream_filter.h"
#include "unitio/units.h"

namespace twine {

void input_memory_begin(std::int32_t unit) {
  if (unit_on_regular_file(unit)) unit_read_ahead_begin(unit, take_errors | take_end);
}

std::uint64_t input_memory(std::int32_t unit) {
  if (!unit_on_regular_file(unit)) return 0;
  // A read that fails here fails again, reported, when the merge makes it.
  if (unit_read_ahead_now(unit, take_errors | take_end) != kDone) return 0;
  return unit_read_filter_memory(unit);
}

}  // namespace twine
