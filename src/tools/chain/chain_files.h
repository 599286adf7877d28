// The files of a twine-chain run and their units: bound, and every refusal
// made, before anything is written or created; the outputs that are regular
// files written under new names and moved over their own only as the last
// step of a run that succeeded.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

#include "tools/chain/chain_args.h"
#include "tools/common/commit/replaced_file.h"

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
  // Binds the inputs, then checks the output, the file of dropped pairs
  // and the listing, and only then makes them. A file that cannot be bound,
  // or that would be written while another unit binds it (an output that
  // is an input, a listing that is the output, ...), ends the run with the
  // unit layer's report and a line saying why, before any file is written
  // or created. Any name may come, the empty one included.
  void open(const ChainArgs& a);

  // open() in two steps, for a run that looks at its inputs before it
  // decides how it merges them: the inputs bound and checked (each read as
  // its file shows, see input_unit.h), then the outputs; release_inputs()
  // closes the inputs again (a merge in passes binds them in its passes).
  void bind_inputs(const ChainArgs& a);
  void open_outputs(const ChainArgs& a);
  static void release_inputs(const ChainArgs& a);

  // At the normal end, before the counts are listed: each output written to
  // the end, closed and its close checked. A failure ends the run with its
  // report (status 38), the outputs as they were.
  void close_outputs();

  // The end of a run that succeeded: the END banner `name` listed and
  // every unit closed and checked. A failure ends the run with its report
  // (38 for a write or a close that failed), the outputs as they were.
  void end_listing(std::string_view name);

  // Then the new files moved over their outputs together (the summary's
  // new file, when there is one, with them), and exit 0. A move that fails
  // puts every output back as it was and ends the run with its report (38).
  [[noreturn]] void commit_and_exit(ReplacedFile* summary);

 private:
  bool check_output(std::int32_t unit, const std::string& name, bool listing_on_stdout);
  void make_output(std::int32_t unit, const std::string& name, ReplacedFile& file);
  static void compress_output(std::int32_t unit, const std::string& name,
                              const OutputCompression& c);

  std::string output_;
  std::string dropped_;
  bool has_dropped_ = false;
  bool sync_ = false;
  ReplacedFile output_file_;
  ReplacedFile dropped_file_;
};

}  // namespace twine
