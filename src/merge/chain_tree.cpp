#include "merge/chain_tree.h"

#include <algorithm>
#include <cassert>
#include <optional>

#include "records/label.h"
#include "records/words.h"

// How this follows the plain chain of chain.cpp.
//
// Between two calls, every stage above the origin of the pair just given
// out (the stage whose B input it came from, stage 0 for input 1) has used
// its A pair up: that pair went out through each of them. Asked for the next
// pair, the plain chain hands control down through those stages, which do
// nothing on the way (a stage whose A side is used up and not ended returns
// before its B read), to the origin, and only that stage takes a step with
// its own A side. This goes there at once (resume_).
//
// A pair that a stage writes rises: the stage above takes it as its A side,
// reads its B input if that is used up, and decides. A stage whose B input
// is not used up, and for which merge_choice writes the A pair and reads
// only A, changes nothing but the step and name it last wrote, which are
// those of the pair, and the floor it would leave to the stage above if it
// ended, the same pair: no read, no drop, and its A side used up again as it
// was before. Such stages are passed over: heads_ finds the next one that is
// not surely such a stage, rise() decides that one exactly, and handed_
// records the pair for the whole run passed at once. The stages the pair
// reaches are reached from the bottom up, one after the other, as in the
// plain chain, so the reads they make come in its order.
//
// A stage that writes its B pair keeps the rising pair as its A (held_), and
// B's pair rises from there. A stage that drops its A pair (its B input has
// ended and the pair is not after that floor) needs another: the plain
// chain hands control down to the dropped pair's origin, since every stage
// between passed that pair on and waits again; this goes there at once.
//
// A stage ends when both its sides have. The stage above then has an ended A
// side whose floor is the last pair the ended stage handed on (all zero if
// none), and takes its step at once, as in the plain chain.

namespace twine {

ChainTree::ChainTree(std::span<Input> inputs)
    : inputs_(inputs),
      stages_(inputs.size() - 1),
      heads_(std::max<std::size_t>(stages_, 1)),
      handed_(std::max<std::size_t>(stages_, 1)),
      held_(stages_, nullptr),
      a_ended_(stages_, false),
      first_pname_(nc4to8("+XYZ")) {
  assert(!inputs.empty());
  for (std::size_t k = 0; k < stages_; ++k) set_head(k, inputs_[k + 1]);
}

// The stage whose own step put the pair of `in` into the chain.
std::size_t ChainTree::origin(const Input& in) const {
  const auto k = static_cast<std::size_t>(&in - inputs_.data());
  return k == 0 ? 0 : k - 1;
}

// The step and name of the last pair the stage wrote, as its merge loop
// keeps them for merge_choice: the pair it last handed on.
ChainTree::LastWritten ChainTree::last_written(std::size_t stage) const {
  const std::optional<MergeKeys> last = handed_.get(stage);
  if (!last) return {-1, first_pname_};
  return {last->step, last->name};
}

// The floor of a stage whose A side has ended: the keys of the last pair
// the stage before handed on, all zero if none.
MergeKeys ChainTree::a_floor(std::size_t stage) const {
  return handed_.get(stage - 1).value_or(MergeKeys{});
}

// Gives heads_ the state of a stage's B input; a search that found the
// stages from sure_from_ on sure no longer holds once one of them changes.
void ChainTree::set_head(std::size_t stage, const Input& b) {
  if (heads_.set(stage, b) && stage >= sure_from_) sure_ = false;
}

// Reads the stage's B input if its pair is used up, as a stage does at the
// start of its step.
void ChainTree::read_b(std::size_t stage, ChainListener& listen) {
  Input& b = inputs_[stage + 1];
  if (!b.read || b.eof) return;
  chain_read(b, listen);
  set_head(stage, b);
}

// Takes `pair`, just written by the stage below `from`, up to the first
// stage that does not hand it on untouched. A stage reached reads its B
// input first if due; one that then writes the pair and reads nothing else
// (d.written == a, !d.read_b) has done all a plain stage does and is passed.
// Returns the stage left to decide, with its B input read and its decision
// in `d`, or the number of stages when the pair passes the last one.
std::size_t ChainTree::rise(const Input& pair, std::size_t from, MergeDecision& d,
                            ChainListener& listen) {
  const MergeInput a = merge_view(pair);
  for (std::size_t k = from;; ++k) {
    const std::size_t searched = k;
    k = heads_.first_unsure(k, a.keys.step);
    if (k == stages_) {
      sure_ = true;
      sure_from_ = searched;
      sure_step_ = a.keys.step;
      return k;
    }
    read_b(k, listen);
    const LastWritten last = last_written(k);
    d = merge_choice(a, merge_view(inputs_[k + 1]), last.step, last.name);
    if (d.written != Pick::a || d.read_b) return k;
  }
}

// The outer loop takes one step of stage s with its own A side, as
// stage_step does; the inner one carries out a decision and the rise of the
// pair written, and goes on with the decision of the stage it stops at.
Input* ChainTree::next_step(ChainListener& listen) {
  if (ended_) return nullptr;
  if (stages_ == 0) {
    Input& only = inputs_[0];
    chain_read(only, listen);
    if (only.eof) {
      ended_ = true;
      return nullptr;
    }
    only.read = true;
    return &only;
  }
  std::size_t s = resume_;
  for (;;) {
    Input* a_pair = nullptr;
    MergeInput a;
    if (s == 0) {
      chain_read(inputs_[0], listen);
      a_pair = &inputs_[0];
      a = merge_view(*a_pair);
    } else if (a_ended_[s]) {
      a = {false, a_floor(s)};
    } else {
      a_pair = held_[s];
      a = merge_view(*a_pair);
    }
    read_b(s, listen);
    const MergeInput b_view = merge_view(inputs_[s + 1]);
    if (!a.holds && !b_view.holds) {
      if (s + 1 == stages_) {
        ended_ = true;
        turn_ = nullptr;
        return nullptr;
      }
      a_ended_[++s] = true;
      continue;
    }
    const LastWritten last = last_written(s);
    MergeDecision d = merge_choice(a, b_view, last.step, last.name);

    for (;;) {
      Input& b = inputs_[s + 1];
      if (d.read_a && s == 0) inputs_[0].read = true;
      if (d.read_a && s > 0) held_[s] = nullptr;
      b.read = b.read || d.read_b;
      // B used up while A goes on: a later rise from below may reach this
      // stage before it reads B again, and must stop here. Otherwise B is
      // read before anything looks at it: at once when nothing was written,
      // and when B was written, by the next step any stage at or below this
      // one takes, which is this one's own (until then every pair above
      // came from B inputs above this stage or from this one's B).
      if (d.read_b && d.written == Pick::a) set_head(s, b);
      if (d.read_a && d.written != Pick::a) chain_drop(*a_pair, listen);
      if (d.read_b && d.written != Pick::b) chain_drop(b, listen);
      if (d.written == Pick::none) {
        // A dropped fed A pair is replaced from where it came; otherwise
        // the stage goes on with the side it dropped read again.
        if (d.read_a && s > 0) s = origin(*a_pair);
        break;
      }

      Input* pair = d.written == Pick::a ? a_pair : &b;
      const std::size_t writer = s;
      s = rise(*pair, s + 1, d, listen);
      handed_.assign(writer, s, merge_view(*pair).keys);
      if (s == stages_) {
        resume_ = origin(*pair);
        start_turn(*pair);
        return pair;
      }
      held_[s] = pair;
      a_pair = pair;
    }
  }
}

}  // namespace twine
