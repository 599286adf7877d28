// The outcome of a twine-chain run as JSON (--summary FILE), for batch
// tools: each input's file, byte order, counts and warnings, the totals and
// the exit status. Written whole, at every end the run reaches by itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "merge/input.h"
#include "tools/chain/chain_args.h"
#include "tools/chain/chain_damage.h"
#include "tools/common/commit/commit_set.h"
#include "tools/common/commit/replaced_file.h"

namespace twine {

// The summary's unit, for the reports about its file.
inline constexpr std::int32_t kChainSummaryUnit = 5;

// How a run ended, as the summary tells it.
struct ChainOutcome {
  std::span<const Input> inputs;
  std::span<const InputDamage> damage;  // one for each input
  int status = 0;                       // the exit status
  std::string_view end;                 // "done", "damaged_input", "bad_packing_density", ...
  std::span<const std::string> compression;  // each input's: "gzip", "xz", "zstd"; "" plain
  std::span<const char> reached;             // 1 for each input that was read at all
};

// The summary: one JSON object, indented, ending in a newline. A file name
// that is not UTF-8 has its stray bytes replaced.
std::string chain_summary_json(const ChainArgs& a, const ChainOutcome& o);

// Why `--summary -` cannot be had: standard output carries the merged data
// or the listing. Empty when it can (or no summary is asked for).
std::string summary_stdout_problem(const ChainArgs& a);

class ChainSummary {
 public:
  // After the run's other files are bound. A summary file that is one of
  // them (under any name) is refused with error 48, one the user may not
  // write with 47, one whose new file cannot be made with the open's error:
  // the unit layer's report for unit 5, before anything is written. A
  // regular file (or none yet) gets a new file beside it; a pipe or device
  // is written in place, `-` is standard output. Nothing without --summary.
  void open(const ChainArgs& a);

  // Writes the summary of `o` whole: into the new file, or kept for a
  // summary written in place. False, with a line on standard error, when
  // it cannot be written.
  bool prepare(const ChainOutcome& o);

  // Writes the summary kept by prepare() in place (a pipe, a device,
  // standard output): it is no file to replace. False, with a line on
  // standard error, when it cannot.
  bool write_in_place();

  // The new file that replaces the summary's file, written by prepare(), for
  // the commit of a run's outputs; nullptr when there is none.
  ReplacedFile* new_file() { return file_.path().empty() ? nullptr : &file_; }

  // For a run that stops on the way: the summary written and put in place on
  // its own (the run's other outputs stay as they were).
  bool write(const ChainOutcome& o);

  const std::string& name() const { return name_; }

 private:
  bool failed(const std::string& cause);

  const ChainArgs* args_ = nullptr;  // none: no summary asked for
  std::string name_;
  std::string text_;  // the summary to write in place
  ReplacedFile file_;
};

}  // namespace twine
