// The files of a twine-chain run and their units: bound, and every refusal
// made, before anything is written; the outputs that are regular files
// written under new names and moved over their own only at success.
#pragma once

#include <cstdint>
#include <cstddef>

#include "tools/chain/chain_args.h"
#include "tools/common/replaced_file.h"

namespace twine {

inline constexpr std::int32_t kChainOutputUnit = 3;
inline constexpr std::int32_t kChainDroppedUnit = 4;
inline constexpr std::int32_t kChainListingUnit = 6;

// The unit of input k (from 0): 10 + its number from 1.
constexpr std::int32_t chain_input_unit(std::size_t k) {
  return 11 + static_cast<std::int32_t>(k);
}

class ChainFiles {
 public:
  // Binds the inputs, the output, the listing and the file of dropped
  // pairs, in that order. A file that cannot be bound, or that would be
  // written while another unit binds it (an output that is an input, a
  // listing that is the output, ...), ends the run with the unit layer's
  // report before anything is written.
  void open(const ChainArgs& a);

  // At the normal end, before anything claims it: each output written to
  // the end, closed and checked, and a replaced one moved over its name. A
  // failure ends the run with its report (status 38).
  void finish();

 private:
  void open_output(std::int32_t unit, const std::string& name, ReplacedFile& file);
  void finish_output(std::int32_t unit, const std::string& name, ReplacedFile& file);

  std::string output_;
  std::string dropped_;
  bool has_dropped_ = false;
  ReplacedFile output_file_;
  ReplacedFile dropped_file_;
};

}  // namespace twine
