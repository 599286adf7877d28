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

  void read(const Input& in, ReadNext what) override;
  void dropped(const Input& in) override;

  // What ended each input early, by input (fault none for the others).
  std::span<const InputDamage> damage() const { return damage_; }

  // For a read warning heard later than the read (a merge in passes lists
  // the reads of an early pass in its last): where the damaged pair of the
  // input on `unit` started and what the warning was about, for the next
  // damaged read of that input it hears of.
  void replay_damage_place(std::int32_t unit, std::int64_t byte, ReadTrouble trouble);

  // A label with a bad packing density read from `unit`.
  [[noreturn]] void bad_label(std::int32_t unit, const std::int32_t* label);

 private:
  [[noreturn]] void stop_damaged();

  const ChainArgs& a_;
  std::span<const Input> inputs_;
  ChainSummary& summary_;
  std::vector<std::int64_t> next_byte_;  // where each input's next pair starts
  std::vector<InputDamage> damage_;
  bool replayed_ = false;                     // replay_damage_place() gave the next damage
  ReadTrouble replayed_trouble_ = ReadTrouble::none;
};

}  // namespace twine
