#include "tools/chain/chain_args.h"

#include <algorithm>
#include <iterator>

namespace twine {
namespace {

enum OptionId { kOutput, kListing, kDropped, kSummary, kProgress, kAllowDamaged, kSync };

constexpr ToolOption kOptions[] = {
    {"output", 'o', true, kOutput},         {"listing", 'l', true, kListing},
    {"dropped", 0, true, kDropped},         {"summary", 0, true, kSummary},
    {"progress", 0, false, kProgress},      {"allow-damaged", 0, false, kAllowDamaged},
    {"sync", 0, false, kSync},
};

// Puts one option given on the command line into `a`.
void take(const GivenOption& o, ChainArgs& a) {
  switch (o.id) {
    case kOutput: a.output = o.value; break;
    case kListing: a.listing = o.value; a.has_listing = true; break;
    case kDropped: a.dropped = o.value; a.has_dropped = true; break;
    case kSummary: a.summary = o.value; a.has_summary = true; break;
    case kProgress: a.progress = true; break;
    case kAllowDamaged: a.allow_damaged = true; break;
    case kSync: a.sync = true; break;
    default: break;
  }
}

}  // namespace

std::string parse_chain_args(int argc, char** argv, ChainArgs& a) {
  for (int i = 1; i < argc; ++i) a.given.emplace_back(argv[i]);
  const ToolCommandLine line = parse_tool_command_line(argc, argv, kOptions);
  a.ask = line.ask;
  if (!line.problem.empty() || line.ask != Ask::run) return line.problem;
  for (const GivenOption& o : line.options) take(o, a);
  a.inputs = line.operands;

  if (a.output.empty()) return "no output named (-o OUT)";
  if (a.inputs.size() < 2) return "at least two inputs are needed";
  if (std::count(a.inputs.begin(), a.inputs.end(), "-") > 1) {
    return "standard input (-) named as more than one input";
  }
  if (a.has_dropped && a.dropped == "-") return "--dropped needs a file, not standard output";
  if (a.has_listing && a.listing == "-") {
    return "-l needs a file; without -l the listing goes to standard output";
  }
  return {};
}

}  // namespace twine
