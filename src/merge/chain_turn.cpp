// The turns of ChainTree: while the input that gave the last pair still
// comes first, its next pairs go out without the general step of
// chain_tree.cpp, and, for a caller that writes file bytes, as runs of
// pairs that lie together in the input's read-ahead. Each does exactly what
// the general step would do for those pairs: the same reads in the same
// order, the same heads, the same pairs handed on.
#include <cassert>
#include <cstdint>
#include <limits>

#include "merge/chain_tree.h"
#include "records/label.h"
#include "records/reader_in_place.h"
#include "records/wrap32.h"

namespace twine {

// The turn an input takes once it gave a pair: the step of the stage it
// came through (resume_) next reads it again, the other side of that stage
// staying as it is meanwhile (for the first stage the other of its two
// inputs, for a later one its A side). While that side holds a pair, the
// stage writes each pair of the turn's input at an earlier step; once it
// has ended, each pair after its floor (the last label of an ended input,
// or the last pair the stage before handed on), which is surely the case
// for a pair at a later step than the floor's. No turn when the other side
// holds a pair but is used up, for it then reads first.
void ChainTree::start_turn(Input& x) {
  constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t kGreatest = std::numeric_limits<std::int64_t>::max();
  const std::size_t s = resume_;
  turn_ = &x;
  turn_after_floor_ = true;
  if (s > 0 && a_ended_[s]) {
    turn_above_ = a_floor(s).step;
    turn_below_ = kGreatest;
    return;
  }
  const Input* other = s == 0 ? &inputs_[&x == &inputs_[0] ? 1 : 0] : held_[s];
  if (s == 0 && other->eof) {
    turn_above_ = other->buf[kStep];
    turn_below_ = kGreatest;
  } else if (other != nullptr && !other->eof && (s > 0 || !other->read)) {
    // (A held pair's input counts it used up: its own stage has passed it on.)
    turn_after_floor_ = false;
    turn_above_ = kLeast;
    turn_below_ = other->buf[kStep];
  } else {
    turn_ = nullptr;
  }
}

// Whether a pair of the turn's input at this step still goes out in turn,
// once the stage's head has taken it: it lies before the other side of the
// stage, or after the floor of an ended one, and the stages above are known
// to be sure for that step (a search found them so, and none has changed
// since).
inline bool ChainTree::in_turn(std::int32_t step) const {
  const std::size_t s = resume_;
  return turn_above_ < step && step < turn_below_ &&
         (s + 1 >= stages_ || (sure_ && sure_from_ <= s + 1 && sure_step_ == step));
}

// The input of the turn while it still comes first: the stage reads it
// again, and when its new pair lies at an earlier step than the other side,
// the stage writes it and reads that input only, whatever it wrote before;
// when the stages above are sure for that step, the pair rises through them
// all untouched. That is every step of the general loop, with the same read
// and no drop, done without the search. Otherwise the turn is over and this
// gives nullptr, having made the read the general loop would make first,
// which it then finds done.
inline Input* ChainTree::next_in_turn(ChainListener& listen) {
  Input* const x = turn_;
  const std::size_t s = resume_;
  chain_read(*x, listen);
  const bool is_b = x != &inputs_[0];  // the B side of stage s, whose head this read sets
  if (x->eof) {
    if (is_b) set_head(s, *x);
    turn_ = nullptr;
    return nullptr;
  }
  const std::int32_t step = x->buf[kStep];
  if (is_b && heads_.hold(s, step) && s >= sure_from_) sure_ = false;
  if (!in_turn(step)) {
    turn_ = nullptr;
    return nullptr;
  }
  x->read = true;
  handed_.assign(s, stages_, merge_view(*x).keys);
  return x;
}

// A pair a run already read and found in turn, the turn under way while it
// goes on, otherwise the general step, out of line so that a pair of a turn
// costs no more than the turn's own work.
Input* ChainTree::next(ChainListener& listen) {
  if (pending_ != nullptr) {
    Input* const pair = pending_;
    pending_ = nullptr;
    return pair;
  }
  if (turn_ != nullptr) {
    if (Input* pair = next_in_turn(listen)) return pair;
  }
  return next_step(listen);
}

// After the first pair of a run, each read of the turn's input that
// next_in_turn would make is made here by the in-place reader, which gives
// the pair's bytes and keys without its words: a pair in turn whose bytes
// follow the run's joins it; the pair that ends the run is stored in the
// input's buffer as the reader would store it (the last pair of the run
// when no pair could be taken, since nothing read after it), so that the
// next call finds the input as next() would have left it. No read a
// listener hears is made here (the input gave pairs before, and only a
// listener that does not hear every read gets runs), and no drop.
//
// What a pair of the run changes is settled once, at its end: the input's
// count of pairs read and whether its pair is used up, and the pair the
// stages from s on handed on last (assigned over the same stages as the
// pair before, which keeps only the last). A pair at the step of the one
// before leaves the stage's head, and so whether it is in turn, as it was.
PairRun ChainTree::next_run(ChainListener& listen, bool many) {
  Input* const x = next(listen);
  if (x == nullptr) return {};
  PairRun run{x, 1, {}};
  // A turn after an ended side gives its pairs one at a time, each read
  // and stored as the general step would: an input at its end is where a
  // read that finds damage leaves in the buffer what earlier pairs left
  // there, beyond the words it stored, and a run stores only its last pair.
  if (!many || turn_ != x || turn_after_floor_ || x->bytes.at == nullptr ||
      listen.hears_every_read() || !x->in_place || x->filter.takes != nullptr) {
    return run;
  }
  // From here on the run is given by its bytes: a pair read after it takes
  // the buffer.
  run.bytes = x->bytes;
  const std::size_t s = resume_;
  const bool is_b = x != &inputs_[0];
  // The step of the pair before, and whether a pair at that step is in
  // turn (the first pair itself may have gone out by the general step).
  std::int32_t step = x->buf[kStep];
  bool turn = in_turn(step);
  InPlacePair taken[2];  // the pair just taken and the one before
  int now = 0;
  std::int32_t reads = 0;
  bool joins = true;
  for (;; now ^= 1) {
    InPlacePair& q = taken[now];
    if (!take_in_place(x->unit, x->buffers, q)) break;
    ++reads;
    if (q.step != step) {
      step = q.step;
      if (is_b && heads_.hold(s, step) && s >= sure_from_) sure_ = false;
      turn = in_turn(step);
    }
    joins = turn && q.canonical && q.at == run.bytes.at + run.bytes.size;
    if (!joins) break;
    run.count += 1;
    run.bytes.size += q.size;
  }
  x->nrr = wrap_add(x->nrr, reads);
  if (joins) {
    // No pair could be taken: the last of the run stays the input's pair.
    if (run.count == 1) return run;
    now ^= 1;
  }
  // The pair of taken[now] is the input's from now on: the last of the
  // run, or the pair that ended it, which the next call goes on from (in
  // turn, to be written from its words, or with the general step).
  const InPlacePair& q = taken[now];
  std::int32_t k = 0;
  store_in_place(q, x->buffers, k, x->len, x->buf, x->bytes);
  x->read = turn;
  if (turn) handed_.assign(s, stages_, MergeKeys{q.step, q.name, q.level});
  if (!joins) {
    if (turn) {
      pending_ = x;
    } else {
      turn_ = nullptr;
    }
  }
  return run;
}

}  // namespace twine
