#include "tools/chain/chain_selection.h"

namespace twine {
namespace {

bool selection_takes(const void* context, const std::int32_t* label) {
  // The filter's context is const for the merge; the tally is the one
  // thing it changes.
  return static_cast<SelectionTally*>(const_cast<void*>(context))->takes(label);
}

}  // namespace

PairFilter selection_filter(SelectionTally& tally) {
  if (tally.selection().takes_all()) return {};
  return {selection_takes, &tally};
}

}  // namespace twine
