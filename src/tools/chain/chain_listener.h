// What twine-chain does as the merge goes: lists each input's first label
// and, after a read warning, which input it was; keeps the dropped pairs;
// and ends the run on a damaged input unless damage is allowed, or on a
// label with a bad packing density, naming the input and writing the
// summary first.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "merge/chain.h"
#include "merge/input.h"
#include "records/reader.h"
#include "tools/chain/chain_args.h"
#include "tools/chain/chain_damage.h"
#include "tools/chain/chain_summary.h"
#include "tools/common/options/selection_tally.h"

namespace twine {

class ChainToolListener final : public ChainListener {
 public:
  // For the inputs of `a`, in command-line order; all three must outlive
  // the listener. Only one listener at a time: it takes over the reader's
  // bad label note while it lives.
  ChainToolListener(const ChainArgs& a, std::span<const Input> inputs, ChainSummary& summary);
  ~ChainToolListener();
  ChainToolListener(const ChainToolListener&) = delete;
  ChainToolListener& operator=(const ChainToolListener&) = delete;

  // The selection's tally, which the inputs' filters note their labels in.
  SelectionTally& tally() { return tally_; }

  // Once every input was read: a selection that took no pair (unless
  // --allow-empty) stops the run, as a damaged input does, with the
  // counts listed; items that met no pair are reported either way.
  void end_of_inputs();

  void read(const Input& in, ReadNext what) override;
  void dropped(const Input& in) override;

  // What ended each input early, by input (fault none for the others).
  std::span<const InputDamage> damage() const { return damage_; }

  // How the run ended, as the summary tells it.
  ChainOutcome outcome(int status, std::string_view end) const {
    return {inputs_, damage_, status, end, compression_, reached_};
  }

  // Input k (from 0) is read through a decoder of `method` ("zstd"; "" for
  // none, which changes nothing): heard from each read, in a merge in passes
  // from the reads of every pass as they happen.
  void note_compression(std::size_t k, std::string_view method) {
    if (k >= compression_.size()) return;
    reached_[k] = 1;
    if (!method.empty()) compression_[k] = method;
  }

  // For a read warning heard later than the read (a merge in passes lists
  // the reads of an early pass in its last): where the damaged pair of the
  // input started and what the warning was about, for the next damaged
  // read it hears of.
  void replay_damage_place(std::int64_t byte, ReadTrouble trouble, std::string stream);

  // The inputs being read when they are not those the listener was made
  // for (a merge in passes reads a group at a time, and the listener's own
  // counts of an input lag behind the pairs it passed over): where a bad
  // label read from one of their units finds its count of pairs read.
  void reading(std::span<const Input> inputs) { reading_ = inputs; }

  // A label with a bad packing density read from `unit`.
  [[noreturn]] void bad_label(std::int32_t unit, const std::int32_t* label);

 private:
  [[noreturn]] void stop_damaged();
  [[noreturn]] void stop_nothing_selected();

  const ChainArgs& a_;
  std::span<const Input> inputs_;
  std::span<const Input> reading_;
  ChainSummary& summary_;
  SelectionTally tally_;
  std::vector<InputDamage> damage_;
  std::vector<std::string> compression_;
  std::vector<char> reached_;  // 1 for an input that was read (a pair, its end or damage)
  bool replayed_ = false;                     // replay_damage_place() gave the next damage
  std::int64_t replayed_byte_ = 0;
  ReadTrouble replayed_trouble_ = ReadTrouble::none;
  std::string replayed_stream_;
};

}  // namespace twine
