#include "merge/merge_rule.h"

namespace twine {
namespace {

bool same_label(const MergeKeys& x, const MergeKeys& y) {
  return x.step == y.step && x.name == y.name && x.level == y.level;
}

// True when `pair` lies after the floor set by the last label of an ended
// input: a later step, or the same step with another name or a higher level.
bool after_floor(const MergeKeys& pair, const MergeKeys& floor) {
  if (pair.step != floor.step) return pair.step > floor.step;
  return pair.name != floor.name || pair.level > floor.level;
}

MergeDecision write(Pick pick, const MergeKeys& k, bool read_a, bool read_b) {
  return {pick, read_a, read_b, k.step, k.name};
}

}  // namespace

[[gnu::hot]] MergeDecision merge_choice(const MergeInput& a, const MergeInput& b,
                                        std::int32_t pstep, std::int32_t pname) {
  const MergeKeys& ka = a.keys;
  const MergeKeys& kb = b.keys;
  if (!a.holds) {
    if (after_floor(kb, ka)) return write(Pick::b, kb, false, true);
    return {Pick::none, false, true, pstep, pname};
  }
  if (!b.holds) {
    if (after_floor(ka, kb)) return write(Pick::a, ka, true, false);
    return {Pick::none, true, false, pstep, pname};
  }

  if (ka.step < kb.step) return write(Pick::a, ka, true, false);
  if (ka.step > kb.step) return write(Pick::b, kb, false, true);
  if (ka.name == kb.name) {
    if (ka.level < kb.level) return write(Pick::a, ka, true, false);
    if (ka.level == kb.level) return write(Pick::a, ka, true, same_label(ka, kb));
    return write(Pick::b, kb, false, true);
  }
  // Same step, different names: a name group already begun on the output is
  // continued; otherwise input B's name goes first.
  if (ka.step == pstep && ka.name == pname) return write(Pick::a, ka, true, false);
  return write(Pick::b, kb, false, true);
}

}  // namespace twine
