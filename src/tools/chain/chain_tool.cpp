#include "tools/chain/chain_tool.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "merge/chain.h"
#include "merge/chain_tree.h"
#include "merge/input.h"
#include "records/wrap32.h"
#include "records/writer.h"
#include "tools/common/byte_order_hint.h"
#include "tools/chain/chain_args.h"
#include "tools/chain/chain_files.h"
#include "tools/chain/chain_listing.h"
#include "tools/chain/chain_progress.h"
#include "tools/common/open_files.h"
#include "tools/common/tool_output.h"
#include "unitio/banner.h"
#include "unitio/gather.h"
#include "unitio/lines.h"
#include "unitio/outcome.h"
#include "unitio/sysio.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr std::string_view kProgram = "twine-chain";

// Descriptors beside the inputs: the output, the dropped pairs, the
// listing, the standard streams, and a few for the system's own use.
constexpr std::uint64_t kOtherFiles = 3 + 3 + 8;

// The read-ahead of all inputs together: each input gets its share, from
// one page to 128 KiB. Filling a fresh page costs the system far more the
// first time than a read call does (in a virtual machine, several read
// calls' worth), so with small pages many inputs of small records do better
// with a page each and more reads. Large pages are made ready 2 MiB at a
// time, one fault each: with them, shares that take a small file in one or
// two reads cost less than the reads they save.
constexpr std::size_t kReadAheadBudget = std::size_t{2} << 20;
constexpr std::size_t kReadAheadBudgetLarge = std::size_t{16} << 20;

// Record buffers handed out in blocks of this many: one mapping of the
// system's for each block rather than for each input (a thousand mappings
// made and undone cost more than a small merge), yet no single request so
// large that the system refuses it while smaller ones would do.
constexpr std::size_t kBuffersPerBlock = 64;

// Each buffer starts on a page of its own.
constexpr std::size_t kBufferStride =
    (std::size_t{kBufferWords} * sizeof(std::int32_t) + 4095) / 4096 * 4096;

// Words of each input's small buffer: a pair of a small grid, a station
// value or an area mean, label included. Together they take a few pages
// made ready in one call, where the first page of each record buffer would
// cost one of its own (and a page of the system's tables to map it) and,
// visited in turn with hundreds of others, miss the processor's caches.
constexpr std::int32_t kSmallWords = 256;

// The record buffers and small buffers of the inputs: fresh, zero pages.
// The small buffers are made ready at once; a record buffer takes memory
// only as far as a pair fills it.
class RecordBuffers {
 public:
  // False when the memory cannot be had.
  bool allocate(std::size_t n) {
    const std::size_t small_bytes = std::size_t{kSmallWords} * sizeof(std::int32_t);
    if (!small_.allocate(n * small_bytes)) return false;
    small_.populate(0, small_.size());
    for (std::size_t k = 0; k < n; k += kBuffersPerBlock) {
      const std::size_t count = std::min(kBuffersPerBlock, n - k);
      PageBuffer& block = blocks_.emplace_back();
      if (!block.allocate(count * kBufferStride)) return false;
      for (std::size_t i = 0; i < count; ++i) {
        buffers_.push_back(reinterpret_cast<std::int32_t*>(block.data() + i * kBufferStride));
      }
    }
    return true;
  }

  // Input k reading into its buffers.
  Input input(std::size_t k, std::int32_t unit) const {
    auto* small = reinterpret_cast<std::int32_t*>(small_.data()) + k * std::size_t{kSmallWords};
    return Input{unit, buffers_[k], small, kSmallWords};
  }

 private:
  PageBuffer small_;
  std::vector<PageBuffer> blocks_;
  std::vector<std::int32_t*> buffers_;
};

std::int32_t input_number(const Input& in) { return in.unit - chain_input_unit(0) + 1; }

// Lists each input's first label, and after a read warning which input it
// was; keeps the dropped pairs when asked to.
class ChainToolListener final : public ChainListener {
 public:
  explicit ChainToolListener(const ChainArgs& a) : a_(a) {}

  void read(const Input& in, ReadNext what) override {
    const std::int32_t number = input_number(in);
    if (what == ReadNext::pair && in.nrr == 1) {
      unit_write_line(kChainListingUnit, chain_first_label_line(in.buf, number));
    } else if (what == ReadNext::damaged) {
      const auto k = static_cast<std::size_t>(number - 1);
      unit_write_line(kChainListingUnit,
                      chain_warning_line(number, a_.inputs[k], byte_order_hint(in.unit)));
    }
  }

  void dropped(const Input& in) override {
    if (!a_.has_dropped) return;
    std::int32_t k = 0;
    fbufout_gathered(kChainDroppedUnit, in.buf, in.len, k);
    if (k == kWriteFailed) unit_fatal(kChainDroppedUnit, unit_last_error(kChainDroppedUnit));
  }

 private:
  const ChainArgs& a_;
};

// Lists the counts of each input and the totals, in one write: a call per
// line would cost a wide run a thousand calls at its end.
void list_counts(const ChainArgs& a, std::span<const Input> inputs) {
  std::int32_t read = 0;
  std::int32_t merged = 0;
  std::string lines;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    const Input& in = inputs[k];
    lines += chain_input_counts_line(input_number(in), in.nrr, in.nr, in.nd, a.inputs[k]);
    lines += '\n';
    read = wrap_add(read, in.nrr);
    merged = wrap_add(merged, in.nr);
  }
  lines += chain_total_line(static_cast<std::int32_t>(inputs.size()), read, merged);
  unit_write_line(kChainListingUnit, lines);
}

// Merges the inputs into the output, finishes the outputs and lists the
// counts.
void merge_inputs(const ChainArgs& a, const RecordBuffers& buffers, ChainFiles& files) {
  const std::size_t n = a.inputs.size();
  std::vector<Input> inputs;
  std::vector<std::int32_t> units;
  inputs.reserve(n);
  const std::size_t budget = large_pages_offered() ? kReadAheadBudgetLarge : kReadAheadBudget;
  const std::size_t read_ahead = std::clamp<std::size_t>(budget / n, 4 << 10, 128 << 10);
  for (std::size_t k = 0; k < n; ++k) {
    inputs.push_back(buffers.input(k, chain_input_unit(k)));
    units.push_back(chain_input_unit(k));
  }
  units_set_read_ahead(units, read_ahead);
  unit_gather(kChainOutputUnit);
  if (a.has_dropped) unit_gather(kChainDroppedUnit);

  ChainToolListener listen(a);
  ChainProgress progress(kProgram, units, a.progress);
  ChainTree chain(inputs);
  while (Input* pair = chain.next(listen)) {
    gather_pair(kChainOutputUnit, *pair);
    progress.pair_written();
  }
  progress.finish();

  files.finish();
  list_counts(a, inputs);
}

}  // namespace

int chain_main(std::string_view program, const ChainArgs& args) {
  if (args.output == "-" && ::isatty(1) == 1) {
    tool_error(kProgram, "will not write a binary file to a terminal; name one with -o FILE");
    return kToolUsage;
  }

  const std::size_t n = args.inputs.size();
  const std::uint64_t need = n + kOtherFiles;
  if (std::uint64_t limit = 0; !make_room_for_files(need, limit)) {
    tool_error(kProgram, std::to_string(n) + " inputs need " + std::to_string(need) +
                             " open files; the limit is " + std::to_string(limit) +
                             " (see ulimit -n)");
    return kErrTooManyFiles;
  }
  RecordBuffers buffers;
  if (!buffers.allocate(n)) {
    tool_error(kProgram, "not enough memory for the record buffers of " + std::to_string(n) +
                             " inputs");
    return kToolFailed;
  }

  ChainFiles files;
  files.open(args);
  unit_write_line(kChainListingUnit, chain_echo_line(program, args.given, args.has_listing));
  merge_inputs(args, buffers, files);
  // The buffers go with the process, which gives a thousand of them back
  // at once rather than a block at a time.
  xit("TWINE-CH", 0);
}

}  // namespace twine
