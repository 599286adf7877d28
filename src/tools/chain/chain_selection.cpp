/*
 * Wraps a Selection as a callback and an untyped context pointer, which selection_takes() casts
 * back to call takes().
 */
#include "tools/chain/chain_selection.h"

namespace twine {
namespace {

bool selection_takes(const void* context, const std::int32_t* label) {
  return static_cast<const Selection*>(context)->takes(label);
}

}  // namespace

PairFilter selection_filter(const Selection& s) {
  if (s.takes_all()) return {};
  return {selection_takes, &s};
}

}  // namespace twine
