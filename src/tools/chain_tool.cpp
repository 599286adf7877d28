#include "tools/chain_tool.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "unitio/banner.h"
#include "merge/chain.h"
#include "merge/chain_tree.h"
#include "merge/input.h"
#include "records/wrap32.h"
#include "tools/chain_listing.h"
#include "tools/open_files.h"
#include "tools/text_form.h"
#include "tools/tool_output.h"
#include "unitio/lines.h"
#include "unitio/outcome.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr std::string_view kProgram = "twine-chain";
constexpr std::int32_t kOutputUnit = 3;
constexpr std::int32_t kListingUnit = 6;
constexpr std::int32_t kInputUnitBase = 10;  // input k (from 1) on unit 10 + k

// Descriptors beside the inputs: the output, the listing, the standard
// streams, and a few for the system's own use.
constexpr std::uint64_t kOtherFiles = 2 + 3 + 8;

struct ChainArgs {
  std::vector<std::string> given;  // the arguments as given, for the echo
  std::string output;
  std::string listing;
  bool has_output = false;
  bool has_listing = false;
  std::vector<std::string> inputs;
};

// Parses the command line; returns what is wrong with it, empty when
// nothing is.
std::string parse_args(int argc, char** argv, ChainArgs& a) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) a.given.emplace_back(argv[i]);
  for (std::size_t i = 0; i < a.given.size(); ++i) {
    const std::string& arg = a.given[i];
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && (arg == "-o" || arg == "-l")) {
      const bool output = arg == "-o";
      if (output ? a.has_output : a.has_listing) return "option " + arg + " given twice";
      if (i + 1 == a.given.size()) return "option " + arg + " needs a file name";
      (output ? a.output : a.listing) = a.given[++i];
      (output ? a.has_output : a.has_listing) = true;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      return "unknown option " + printable(arg);
    } else {
      a.inputs.push_back(arg);
    }
  }
  if (!a.has_output) return "no output named (-o OUT)";
  if (a.inputs.size() < 2) return "at least two inputs are needed";
  return {};
}

std::int32_t input_unit(std::size_t k) {
  return kInputUnitBase + 1 + static_cast<std::int32_t>(k);
}

struct BufferFree {
  void operator()(std::int32_t* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<std::int32_t[], BufferFree>;

// One record buffer per input. calloc hands out large blocks as fresh,
// zero pages that take memory only as far as a pair fills them.
bool allocate_buffers(std::size_t n, std::vector<Buffer>& buffers) {
  buffers.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    auto* words = static_cast<std::int32_t*>(std::calloc(kBufferWords, sizeof(std::int32_t)));
    if (words == nullptr) return false;
    buffers.emplace_back(words);
  }
  return true;
}

// Connects the inputs, the output and the listing, in that order, before
// anything is written. An input must exist; a failure ends the run with the
// unit layer's report. The roles come first, so that an output or a listing
// that is the file of an input is refused.
void open_units(const ChainArgs& a) {
  for (std::size_t k = 0; k < a.inputs.size(); ++k) {
    unit_declare_role(input_unit(k), UnitRole::reads);
  }
  unit_declare_role(kOutputUnit, UnitRole::writes);
  unit_declare_role(kListingUnit, UnitRole::writes);
  for (std::size_t k = 0; k < a.inputs.size(); ++k) {
    unit_open(input_unit(k), a.inputs[k], UnitForm::unformatted, UnitStatus::must_exist,
              UnitPosition::at_start, handle_none);
  }
  unit_open(kOutputUnit, a.output, UnitForm::unformatted, UnitStatus::create_if_missing,
            UnitPosition::at_start, handle_none);
  if (a.has_listing) {
    unit_open(kListingUnit, a.listing, UnitForm::formatted, UnitStatus::create_if_missing,
              UnitPosition::at_end, handle_none);
  }
}

// Lists each input's first label, and after a read warning which input it
// was.
class ChainToolListener final : public ChainListener {
 public:
  explicit ChainToolListener(const ChainArgs& a) : a_(a) {}

  void read(const Input& in, ReadNext what) override {
    const std::int32_t number = in.unit - kInputUnitBase;
    if (what == ReadNext::pair && in.nrr == 1) {
      unit_write_line(kListingUnit, chain_first_label_line(in.buf, number));
    } else if (what == ReadNext::damaged) {
      const auto k = static_cast<std::size_t>(number - 1);
      unit_write_line(kListingUnit, chain_warning_line(number, a_.inputs[k]));
    }
  }

  void dropped(const Input&) override {}

 private:
  const ChainArgs& a_;
};

// Merges the inputs into the output and lists the counts.
void merge_inputs(const ChainArgs& a, std::span<const Buffer> buffers) {
  std::vector<Input> inputs;
  inputs.reserve(a.inputs.size());
  for (std::size_t k = 0; k < a.inputs.size(); ++k) {
    inputs.push_back(Input{input_unit(k), buffers[k].get()});
  }

  ChainToolListener listen(a);
  ChainTree chain(inputs);
  while (Input* pair = chain.next(listen)) write_pair(kOutputUnit, *pair);

  finish_output(kOutputUnit);

  std::int32_t read = 0;
  std::int32_t merged = 0;
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    const Input& in = inputs[k];
    unit_write_line(kListingUnit, chain_input_counts_line(in.unit - kInputUnitBase, in.nrr, in.nr,
                                                          a.inputs[k]));
    read = wrap_add(read, in.nrr);
    merged = wrap_add(merged, in.nr);
  }
  unit_write_line(kListingUnit,
                  chain_total_line(static_cast<std::int32_t>(inputs.size()), read, merged));
}

}  // namespace

int chain_main(int argc, char** argv) {
  ChainArgs args;
  if (const std::string problem = parse_args(argc, argv, args); !problem.empty()) {
    tool_error(kProgram, problem + " (try --help)");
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
  std::vector<Buffer> buffers;
  if (!allocate_buffers(n, buffers)) {
    tool_error(kProgram, "not enough memory for the record buffers of " + std::to_string(n) +
                             " inputs");
    return kToolFailed;
  }

  open_units(args);
  unit_write_line(kListingUnit, chain_echo_line(argc > 0 ? argv[0] : "", args.given,
                                                args.has_listing));
  merge_inputs(args, buffers);
  buffers.clear();
  xit("TWINE-CH", 0);
}

}  // namespace twine
