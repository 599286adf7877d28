// The merge of many inputs in one pass, at a cost per pair that grows with
// the logarithm of the number of inputs a pair passes by, not with that
// number, wherever their pairs lie at other steps. It gives what the
// chain of stages (chain.h) gives, event for event: the same pairs in the
// same order, the same reads in the same order, the same drops, the same
// counts. That chain stays the plain reference; this is its fast path.
//
// A pair rising through the chain meets a decision only at the stages whose
// B side could change something: one waiting for a read, or one whose pair
// or floor lies at the pair's own step. The other stages would write the
// pair and do nothing else, so a tree over the B sides finds the next stage
// that matters, and a second tree records, for a whole run of stages at
// once, the pair they handed on.
//
// While the input that gave the last pair still comes first (its turn), its
// next pairs need none of that (chain_turn.cpp); a caller that writes pairs
// from their file bytes takes them as runs, without a call per pair. The
// differential tests (tests/merge/chain_paths.h) and the in-place fuzz
// target hold both to the plain chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "merge/chain.h"
#include "merge/handed_on.h"
#include "merge/head_tree.h"
#include "merge/input.h"
#include "merge/merge_rule.h"

namespace twine {

class ChainTree {
 public:
  // Over inputs.size() (one or more) inputs, none read yet; the merge of one
  // input is that input, as in make_chain. The inputs must
  // outlive the chain and stay where they are. Memory grows with the number
  // of inputs only; nothing is allocated after this.
  explicit ChainTree(std::span<Input> inputs);

  // The next pair of the merge: the input whose buffer holds it, or nullptr
  // once every input has ended. The pair stays in that buffer, as the reader
  // left it, until the next call. Exactly as chain_next on the stages of
  // make_chain for the same inputs, listener calls included.
  Input* next(ChainListener& listen);

  // The next pairs of the merge, for a caller that writes pairs from their
  // file bytes (PairRun): one pair as next() gives it or, with `many`,
  // when that pair's input keeps its turn and its next pairs lie whole and
  // in their canonical form in its read-ahead, those pairs too, as the
  // calls of next() that follow would give them, with the same listener
  // calls (a listener that hears every read gets one pair at a time). Mixed
  // freely with next().
  PairRun next_run(ChainListener& listen, bool many);

 private:
  struct LastWritten {
    std::int32_t step;
    std::int32_t name;
  };

  void start_turn(Input& x);
  bool in_turn(std::int32_t step) const;
  Input* next_in_turn(ChainListener& listen);
  [[gnu::noinline]] Input* next_step(ChainListener& listen);
  void set_head(std::size_t stage, const Input& b);
  std::size_t origin(const Input& in) const;
  LastWritten last_written(std::size_t stage) const;
  MergeKeys a_floor(std::size_t stage) const;
  void read_b(std::size_t stage, ChainListener& listen);
  std::size_t rise(const Input& pair, std::size_t from, MergeDecision& d, ChainListener& listen);

  std::span<Input> inputs_;
  std::size_t stages_;             // stage k merges what k-1 hands on with input k+1
  HeadTree heads_;                 // the B side of every stage
  HandedOn handed_;                // the last pair every stage handed on
  std::vector<Input*> held_;       // a stage's A pair not yet used up; input 1 is stage 0's
  std::vector<char> a_ended_;      // the stage before has ended (char: read on every pair)
  std::size_t resume_ = 0;         // the stage that goes on at the next call
  // The input whose pair the last call gave, while its turn may go on, and
  // the steps its pairs lie strictly between while the turn goes on
  // (start_turn).
  Input* turn_ = nullptr;
  std::int64_t turn_above_ = 0;
  std::int64_t turn_below_ = 0;
  bool turn_after_floor_ = false;  // the other side has ended (no runs then)
  // A pair of the turn that a run read and found in turn, but whose bytes
  // could not join it: the next call gives it out.
  Input* pending_ = nullptr;
  // A search of heads_ that found every stage from sure_from_ on sure to
  // let a pair of step sure_step_ through, while none of them has changed.
  bool sure_ = false;
  std::size_t sure_from_ = 0;
  std::int32_t sure_step_ = 0;
  bool ended_ = false;
  std::int32_t first_pname_;
};

}  // namespace twine
