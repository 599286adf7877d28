#include "tools/chain/chain_tool.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "merge/chain.h"
#include "merge/chain_tree.h"
#include "merge/input.h"
#include "records/wrap32.h"
#include "tools/chain/chain_args.h"
#include "tools/chain/chain_files.h"
#include "tools/chain/chain_listener.h"
#include "tools/chain/chain_listing.h"
#include "tools/chain/chain_passes.h"
#include "tools/chain/chain_plan.h"
#include "tools/chain/chain_progress.h"
#include "tools/chain/chain_selection.h"
#include "tools/chain/chain_summary.h"
#include "tools/chain/input_list.h"
#include "tools/chain/pass_files.h"
#include "tools/chain/record_buffers.h"
#include "tools/common/pairs/input_unit.h"
#include "tools/common/pairs/byte_order_hint.h"
#include "tools/common/text/echo_line.h"
#include "tools/common/pairs/open_files.h"
#include "tools/common/report/exit_status.h"
#include "tools/common/report/tool_output.h"
#include "unitio/banner.h"
#include "unitio/gather.h"
#include "unitio/held_lines.h"
#include "unitio/in_place.h"
#include "unitio/lines.h"
#include "unitio/outcome.h"
#include "unitio/sysio.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr std::string_view kProgram = "twine-chain";

// Ends a run whose failure was reported; its new files go as it exits.
[[noreturn]] void end_run(int status) {
  units_close_all();
  std::exit(status);
}

// Lists the counts of each input and the totals, in one write: a call per
// line would cost a wide run a thousand calls at its end.
void list_counts(const ChainArgs& a, std::span<const Input> inputs) {
  unit_write_line(kChainListingUnit,
                  chain_counts_lines(a.inputs, inputs, !a.selection.takes_all()));
}

// Merges the inputs into the output, closes the outputs, writes the
// summary's new file and lists the counts. A damaged input (unless
// allowed) or a bad label ends the run on the way (see ChainToolListener).
void merge_inputs(const ChainArgs& a, const RecordBuffers& buffers, ChainFiles& files,
                  ChainSummary& summary) {
  const std::size_t n = a.inputs.size();
  std::vector<Input> inputs;
  std::vector<std::int32_t> units;
  inputs.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    inputs.push_back(buffers.input(k, chain_input_unit(k)));
    units.push_back(chain_input_unit(k));
  }
  ChainToolListener listen(a, inputs, summary);
  // The inputs were bound, each read as its file shows and its read-ahead
  // given, when the run was planned (chain_plan.h).
  for (std::size_t k = 0; k < n; ++k) inputs[k].filter = selection_filter(listen.tally());
  unit_gather(kChainOutputUnit);
  if (a.has_dropped) unit_gather(kChainDroppedUnit);

  ChainProgress progress(kProgram, units, a.progress);
  ChainTree chain(inputs);
  // Runs of pairs go to the block from the inputs' read-ahead as they lie,
  // where the output takes file bytes as they are.
  const bool runs = unit_gathers_in_place(kChainOutputUnit);
  // The first pair reads every input: their first labels go out in one
  // write, as their counts do at the end (a first label line is 91 bytes).
  unit_hold_lines(kChainListingUnit, 96 * n);
  PairRun run = chain.next_run(listen, runs);
  unit_release_lines(kChainListingUnit);
  for (; run.in != nullptr; run = chain.next_run(listen, runs)) {
    gather_run(kChainOutputUnit, run);
    progress.pairs_written(run.count);
  }
  progress.finish();
  listen.end_of_inputs();

  files.close_outputs();
  // The summary is written before the outputs are moved into place, so
  // that one that cannot be written fails the run while OUT is as it was.
  const ChainOutcome done = listen.outcome(kExitOk, "done");
  if (!summary.prepare(done)) end_run(file_error_status(kErrWrite));
  list_counts(a, inputs);
}

// merge_inputs for more inputs than may be open at once: in passes of
// these groups.
void merge_inputs_in_passes(const ChainArgs& a, const std::vector<PassGroup>& groups,
                            RecordBuffers& buffers, ChainFiles& files, ChainSummary& summary) {
  std::vector<Input> counts;
  counts.reserve(a.inputs.size());
  for (std::size_t k = 0; k < a.inputs.size(); ++k) {
    counts.emplace_back(chain_input_unit(k), nullptr);
  }
  ChainToolListener listen(a, counts, summary);
  merge_in_passes(a, groups, buffers, listen, counts);
  listen.end_of_inputs();
  files.close_outputs();
  const ChainOutcome done = listen.outcome(kExitOk, "done");
  if (!summary.prepare(done)) end_run(file_error_status(kErrWrite));
  list_counts(a, counts);
}

}  // namespace

int chain_main(std::string_view program, ChainArgs& args) {
  if (const std::string problem = summary_stdout_problem(args); !problem.empty()) {
    tool_error(kProgram, problem + " (try --help)");
    return kExitUsage;
  }
  if (args.output == "-" && ::isatty(1) == 1) {
    tool_error(kProgram, "standard output: will not write a packed-record file to a terminal; "
                         "name a file with -o FILE, or send standard output elsewhere");
    return kExitUsage;
  }
  if (args.has_inputs_from) {
    if (const InputListResult list = read_input_list(args); list.status != 0) {
      tool_error(kProgram, list.message);
      return list.status;
    }
  }

  const std::size_t n = args.inputs.size();
  // A byte order set for an input this run does not have (big:99 with 3
  // inputs) is a mistake, told before any file is opened.
  const std::int32_t first = chain_input_unit(0), last = chain_input_unit(n - 1);
  const std::string inputs_text =
      n == 1 ? std::to_string(first) + " for its input"
             : std::to_string(first) + " to " + std::to_string(last) + " for its " +
                   std::to_string(n) + " inputs";
  units_refuse_unused_endian_units(first, last, inputs_text);
  // The plan counts the descriptors really free: those the caller left
  // open take their share of the limit.
  const std::uint64_t others = open_descriptors() + descriptors_beside_inputs(args);
  const std::uint64_t need = n + others;
  std::size_t width = n;  // inputs open at once; fewer than n: a merge in passes
  if (std::uint64_t limit = 0; !make_room_for_files(need, limit)) {
    width = pass_width(limit, others);
    if (width == 0) {
      tool_error(kProgram, "too many inputs: " + std::to_string(n) + " inputs need " +
                               std::to_string(need) + " open files, or " +
                               std::to_string(others + kPassFiles + kMinPassWidth) +
                               " merged in passes, and the limit is " + std::to_string(limit) +
                               "; raise the limit (ulimit -n)");
      return kExitTooManyFiles;
    }
    make_room_for_files(limit, limit);  // the soft limit up to the hard one
  }
  RecordBuffers buffers;
  if (!buffers.allocate(width)) {
    tool_error(kProgram, "not enough memory for the record buffers of " + std::to_string(n) +
                             " inputs; give fewer inputs, or allow the run more memory");
    return kExitNoMemory;
  }

  ChainFiles files;
  const ChainPlan plan = plan_and_bind(args, width, files);
  ChainSummary summary;
  summary.open(args);
  unit_write_line(kChainListingUnit, echo_line(program, args.given, args.has_listing));
  if (plan.for_memory) {
    unit_write_line(kChainListingUnit,
                    chain_memory_passes_line(plan.groups.size(), plan.memory, args.memory));
  }
  if (plan.one_pass()) {
    merge_inputs(args, buffers, files, summary);
  } else {
    merge_inputs_in_passes(args, plan.groups, buffers, files, summary);
  }
  // The banner, then the moves of the new files, the output's last: nothing
  // that can fail comes after it. The buffers go with the process, which
  // gives a thousand of them back at once rather than a block at a time.
  files.end_listing("TWINE-CH");
  if (!summary.write_in_place()) end_run(file_error_status(kErrWrite));
  files.commit_and_exit(summary.new_file());
}

}  // namespace twine
