#include "merge/chain.h"

#include <cassert>

#include "records/label.h"
#include "records/words.h"
#include "records/wrap32.h"

namespace twine {
namespace {

// What one step of a stage came to.
struct StageStep {
  bool needs_upstream = false;  // its fed A side must first take a pair from the stage before
  Input* pair = nullptr;        // the pair it hands on; nullptr when it has ended
};

// Takes what the stage before handed on into a fed A side.
void accept_upstream(Stage& s, Input* pair) {
  s.a_read = false;
  if (pair == nullptr) {
    s.a_eof = true;
    return;
  }
  s.a_held = pair;
  s.a_last = {pair->buf[kStep], pair->buf[kName], pair->buf[kLevel]};
}

// Runs the stage's merge loop up to its next pair to hand on, its end, or a
// pair it needs from the stage before. The reads its last decision asked
// for are made here, at the start of the next step, so a pair handed on
// stays untouched meanwhile.
StageStep stage_step(Stage& s, ChainListener& listen) {
  if (s.b == nullptr) {
    // The only stage of one input: its merge is the input itself.
    chain_read(*s.a_input, listen);
    if (s.a_input->eof) return {};
    s.a_input->read = true;
    return {false, s.a_input};
  }
  for (;;) {
    MergeInput a;
    Input* a_pair = nullptr;
    if (s.a_input != nullptr) {
      chain_read(*s.a_input, listen);
      a = merge_view(*s.a_input);
      a_pair = s.a_input;
    } else {
      if (s.a_read && !s.a_eof) return {true, nullptr};
      a = {!s.a_eof, s.a_last};
      a_pair = s.a_held;
    }
    chain_read(*s.b, listen);
    const MergeInput b = merge_view(*s.b);
    if (!a.holds && !b.holds) return {};

    const MergeDecision d = merge_choice(a, b, s.pstep, s.pname);
    s.pstep = d.pstep;
    s.pname = d.pname;
    if (s.a_input != nullptr) {
      s.a_input->read = s.a_input->read || d.read_a;
    } else {
      s.a_read = s.a_read || d.read_a;
    }
    s.b->read = s.b->read || d.read_b;
    if (d.read_a && d.written != Pick::a) chain_drop(*a_pair, listen);
    if (d.read_b && d.written != Pick::b) chain_drop(*s.b, listen);
    if (d.written == Pick::a) return {false, a_pair};
    if (d.written == Pick::b) return {false, s.b};
    // A pair used up without being written is dropped: go on.
  }
}

}  // namespace

void chain_drop(Input& in, ChainListener& listen) {
  in.nd = wrap_add(in.nd, 1);
  listen.dropped(in);
}

std::vector<Stage> make_chain(std::span<Input> inputs) {
  assert(!inputs.empty());
  if (inputs.size() == 1) {
    std::vector<Stage> one(1);
    one[0].a_input = &inputs[0];
    return one;
  }
  std::vector<Stage> stages(inputs.size() - 1);
  const std::int32_t pname = nc4to8("+XYZ");
  for (std::size_t k = 0; k < stages.size(); ++k) {
    stages[k].a_input = k == 0 ? &inputs[0] : nullptr;
    stages[k].b = &inputs[k + 1];
    stages[k].pname = pname;
  }
  return stages;
}

// The stages pull from one another without recursion, so that the depth of
// the chain never meets the size of the stack: a stage that needs a pair
// from the stage before hands control down, and a stage that has one to
// hand on hands it up.
Input* chain_next(std::span<Stage> stages, ChainListener& listen) {
  std::size_t k = stages.size() - 1;
  for (;;) {
    const StageStep step = stage_step(stages[k], listen);
    if (step.needs_upstream) {
      --k;  // the first stage reads both its sides from files: never needs upstream
      continue;
    }
    if (k + 1 == stages.size()) return step.pair;
    ++k;
    accept_upstream(stages[k], step.pair);
  }
}

}  // namespace twine
