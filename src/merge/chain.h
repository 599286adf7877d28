// The merge of many inputs in one pass: a chain of two-input stages. The
// first stage merges input 1 (its A side) with input 2 (its B side); stage k
// merges the pairs that stage k-1 hands on (A) with input k+1 (B). A stage
// runs the two-input merge loop, but hands each pair it would write on to
// the next stage instead; only the caller of the last stage writes. The
// result is the chain of two-input merges through intermediate files,
// without the files: a pair stays in the buffer it was read into until the
// output has it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "merge/input.h"
#include "merge/merge_rule.h"
#include "records/wrap32.h"

namespace twine {

struct Stage {
  Input* a_input = nullptr;  // first stage: input 1; later stages: none, A is fed
  Input* b = nullptr;        // none only in the one stage of a single input

  // The fed A side of a later stage. Its pair lies in the buffer of the
  // input it came from, untouched until this stage asks for the next one.
  // Once the stage before has ended, the keys of the last pair it handed on
  // are the floor: what a merge of the intermediate file would see, its
  // buffer still holding the last pair of the file.
  Input* a_held = nullptr;
  bool a_eof = false;
  bool a_read = true;
  MergeKeys a_last;          // all zero until a pair is handed on
  std::int32_t pstep = -1;
  std::int32_t pname = 0;
};

// What a chain tells its caller as it goes, in the order it happens.
class ChainListener {
 public:
  // After a read of an input, with what the read did: every read that ended
  // the input, and the read of the first pair it gives the merge; the reads
  // of its other pairs only to a listener that hears every read. Those are
  // most of the reads of a merge, and most listeners have nothing to do
  // with them.
  virtual void read(const Input& in, ReadNext what) = 0;
  // A pair used up without being written (a duplicate, or a pair that does
  // not lie after the floor of an ended input): it is still in the buffer
  // of `in`, which has already counted it in `nd`, until the chain goes on.
  virtual void dropped(const Input& in) = 0;

  bool hears_every_read() const { return every_read_; }

  // Whether the listener is told of a read that did `what` to `in`.
  bool hears(const Input& in, ReadNext what) const {
    return what != ReadNext::pair || every_read_ || wrap_sub(in.nrr, in.ns) == 1;
  }

 protected:
  explicit ChainListener(bool every_read = false) : every_read_(every_read) {}
  ~ChainListener() = default;

 private:
  bool every_read_;
};

// Reads the next pair of an input whose pair is used up, unless it has
// ended, and tells the listener of the read when it hears of such a read.
inline void chain_read(Input& in, ChainListener& listen) {
  const ReadNext what = read_next(in);
  if (what != ReadNext::none && listen.hears(in, what)) listen.read(in, what);
}

// Counts a pair used up without being written in the input's `nd`, then
// tells the listener.
void chain_drop(Input& in, ChainListener& listen);

// The stages of a merge of inputs.size() (one or more) inputs. The merge of
// one input is that input: its one stage gives its pairs as they are read,
// with no floor of an empty second input. The inputs must outlive the
// stages and stay where they are.
std::vector<Stage> make_chain(std::span<Input> inputs);

// The next pair of the last stage: the input whose buffer holds it, or
// nullptr once every input has ended. The pair stays in that buffer, as the
// reader left it, until the next call.
Input* chain_next(std::span<Stage> stages, ChainListener& listen);

}  // namespace twine
