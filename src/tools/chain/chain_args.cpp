/*
 * Turns the chain tool's command line into a ChainArgs and reports the first thing wrong with it
 * as text, an empty string meaning success. The option table drives the shared parser, whose
 * results are applied one by one before the rules that span several options are checked. Input
 * names are checked by a separate function, because with --inputs-from the operands alone do not
 * settle the list. A last helper builds the text by which messages refer to an input.
 */
#include "tools/chain/chain_args.h"

#include <algorithm>
#include <iterator>

#include "tools/common/options/size_option.h"
#include "tools/common/report/message.h"

namespace twine {
namespace {

enum OptionId {
  kOutput, kListing, kDropped, kSummary, kProgress, kAllowDamaged, kAllowEmpty, kSync, kInputsFrom,
  kName, kKind, kLevel, kStep, kCompress, kThreads, kMemory,
};

// The third field is true for just those options whose value take() reads. A new option needs an
// id, a row here and a case in take(), whose default would otherwise drop it without a message.
constexpr ToolOption kOptions[] = {
    {"output", 'o', true, kOutput},         {"listing", 'l', true, kListing},
    {"dropped", 0, true, kDropped},         {"summary", 0, true, kSummary},
    {"progress", 0, false, kProgress},      {"allow-damaged", 0, false, kAllowDamaged},
    {"allow-empty", 0, false, kAllowEmpty}, {"sync", 0, false, kSync},
    {"inputs-from", 0, true, kInputsFrom},
    {"name", 0, true, kName, true},         {"kind", 0, true, kKind, true},
    {"level", 0, true, kLevel, true},       {"step", 0, true, kStep, true},
    {"compress", 0, true, kCompress, false, "a method"},
    {"threads", 0, true, kThreads, false, "a number"},
    {"memory", 0, true, kMemory, false, "a size"},
};

// The selection key of a list option.
SelectKey key_of(int id) {
  switch (id) {
    case kName: return SelectKey::name;
    case kKind: return SelectKey::kind;
    case kLevel: return SelectKey::level;
    // kStep arrives here too, so a further list option needs its own case or it would select by
    // step.
    default: return SelectKey::step;
  }
}

// Puts one option given on the command line into `a`; what is wrong with
// its value (a malformed list), empty when nothing is.
std::string take(const GivenOption& o, ChainArgs& a) {
  switch (o.id) {
    case kOutput: a.output = o.value; break;
    case kListing: a.listing = o.value; a.has_listing = true; break;
    case kDropped: a.dropped = o.value; a.has_dropped = true; break;
    case kSummary: a.summary = o.value; a.has_summary = true; break;
    case kProgress: a.progress = true; break;
    case kAllowDamaged: a.allow_damaged = true; break;
    case kAllowEmpty: a.allow_empty = true; break;
    case kSync: a.sync = true; break;
    case kInputsFrom: a.inputs_from = o.value; a.has_inputs_from = true; break;
    case kCompress: return take_compress_option(o.value, a.compress);
    case kThreads: return take_threads_option(o.value, a.compress);
    case kMemory: return parse_size("--memory", o.value, a.memory);
    case kName: case kKind: case kLevel: case kStep:
      return add_selection(a.selection, key_of(o.id), o.value);
    default: break;
  }
  return {};
}

}  // namespace

std::string parse_chain_args(int argc, char** argv, ChainArgs& a) {
  for (int i = 1; i < argc; ++i) a.given.emplace_back(argv[i]);
  const ToolCommandLine line = parse_tool_command_line(argc, argv, kOptions);
  a.ask = line.ask;
  // A request other than a run returns before any option is applied, so it does not fail for want
  // of -o; the caller must look at a.ask before using the other fields.
  if (!line.problem.empty() || line.ask != Ask::run) return line.problem;
  for (const GivenOption& o : line.options) {
    if (std::string problem = take(o, a); !problem.empty()) return problem;
  }
  a.inputs = line.operands;

  if (a.output.empty()) return "no output named (-o OUT)";
  // With --inputs-from the check is left to a later call, once a.inputs is complete.
  if (!a.has_inputs_from) {
    if (std::string problem = check_chain_inputs(a); !problem.empty()) return problem;
  }
  if (a.has_dropped && a.dropped == "-") return "--dropped needs a file, not standard output";
  if (a.has_listing && a.listing == "-") {
    return "-l needs a file; without -l the listing goes to standard output";
  }
  return {};
}

// k counts from 0 and must be below a.inputs.size(), while input_origins may be shorter or hold
// empty entries.
std::string chain_input_shown(const ChainArgs& a, std::size_t k) {
  const bool many = a.inputs.size() > 1;
  std::string shown = input_name(a.inputs[k], static_cast<std::int32_t>(k + 1), many);
  if (k >= a.input_origins.size() || a.input_origins[k].empty()) return shown;
  const std::string& origin = a.input_origins[k];
  if (!many) return shown + " (" + origin + ")";
  // The closing parenthesis comes off so that the origin joins the remark already there: "(x)"
  // with origin y becomes "(x, y)".
  shown.pop_back();
  return shown + ", " + origin + ")";
}

std::string check_chain_inputs(const ChainArgs& a) {
  if (a.inputs.empty()) return "no input named";
  for (std::size_t k = 0; k < a.inputs.size(); ++k) {
    // Blanks around a name are dropped: one of blanks only names nothing.
    if (a.inputs[k].find_first_not_of(' ') == std::string::npos) {
      return "input " + std::to_string(k + 1) +
             " is an empty name or blanks only, which names no file";
    }
  }
  const auto stdin_inputs = std::count(a.inputs.begin(), a.inputs.end(), "-");
  if (stdin_inputs > 1) return "standard input (-) named as more than one input";
  // One "-" among the inputs is fine by itself, but the list of names would be read from the same
  // stream.
  if (stdin_inputs > 0 && a.has_inputs_from && a.inputs_from == "-") {
    return "standard input (-) named as an input while --inputs-from - reads the names from it";
  }
  return {};
}

}  // namespace twine
