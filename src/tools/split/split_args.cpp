/*
 * Turns the twine-split command line into a SplitArgs, or into a text saying what is wrong with
 * it. The shared parser matches the arguments against the option table, and the options it gives
 * back are applied one by one in the order it lists them. Checks that need the whole line come
 * after that. The first problem ends the work, so SplitArgs may then be partly filled.
 */
#include "tools/split/split_args.h"

#include <algorithm>

#include "tools/common/text/text_form.h"

namespace twine {
namespace {

// Each id ties a table row to its case in take(); a row without a case would be accepted and do
// nothing.
enum OptionId {
  kBy, kDir, kPattern, kListing, kName, kKind, kLevel, kStep, kAllowDamaged, kAllowEmpty,
  kCompress, kThreads,
};

constexpr ToolOption kOptions[] = {
    {"by", 0, true, kBy, false, "a key"},
    {"dir", 'd', true, kDir, false, "a folder"},
    {"pattern", 0, true, kPattern, false, "a pattern"},
    {"listing", 'l', true, kListing},
    {"name", 0, true, kName, true},
    {"kind", 0, true, kKind, true},
    {"level", 0, true, kLevel, true},
    {"step", 0, true, kStep, true},
    {"allow-damaged", 0, false, kAllowDamaged},
    {"allow-empty", 0, false, kAllowEmpty},
    {"compress", 0, true, kCompress, false, "a method"},
    {"threads", 0, true, kThreads, false, "a number"},
};

// Puts one option given on the command line into `a`; what is wrong with
// its value, empty when nothing is.
std::string take(const GivenOption& o, SplitArgs& a, bool& has_key, bool& has_pattern) {
  switch (o.id) {
    case kBy:
      if (!parse_split_key(o.value, a.key)) {
        return "--by: \"" + printable(o.value) + "\" is not name, kind, level or step";
      }
      // The key field starts as name, so only this flag shows that --by was given.
      has_key = true;
      break;
    case kDir: a.dir = o.value; break;
    // An empty pattern that was given still counts, and goes to the pattern parser instead of the
    // default.
    case kPattern: a.pattern_text = o.value; has_pattern = true; break;
    case kListing: a.listing = o.value; a.has_listing = true; break;
    case kName: return add_selection(a.selection, SelectKey::name, o.value);
    case kKind: return add_selection(a.selection, SelectKey::kind, o.value);
    case kLevel: return add_selection(a.selection, SelectKey::level, o.value);
    case kStep: return add_selection(a.selection, SelectKey::step, o.value);
    case kAllowDamaged: a.allow_damaged = true; break;
    case kAllowEmpty: a.allow_empty = true; break;
    case kCompress: return take_compress_option(o.value, a.compress);
    case kThreads: return take_threads_option(o.value, a.compress);
    default: break;
  }
  return {};
}

}  // namespace

std::string parse_split_args(int argc, char** argv, SplitArgs& a) {
  for (int i = 1; i < argc; ++i) a.given.emplace_back(argv[i]);
  const ToolCommandLine line = parse_tool_command_line(argc, argv, kOptions);
  a.ask = line.ask;
  // Help and version come back with an empty problem too, so a caller must look at ask first.
  if (!line.problem.empty() || line.ask != Ask::run) return line.problem;
  bool has_key = false, has_pattern = false;
  for (const GivenOption& o : line.options) {
    if (std::string problem = take(o, a, has_key, has_pattern); !problem.empty()) return problem;
  }
  a.inputs = line.operands;
  if (!has_key) return "no key named (--by name, kind, level or step)";
  if (a.inputs.empty()) return "no input named";
  // Standard input can be read through only once: "- a -" counts two and is refused.
  if (std::count(a.inputs.begin(), a.inputs.end(), "-") > 1) {
    return "standard input (-) named as more than one input";
  }
  if (a.has_listing && a.listing == "-") {
    return "-l needs a file; without -l the listing goes to standard output";
  }
  // The default depends on the key, so it waits until every option is taken: --by level gives
  // "level_{}.rec".
  if (!has_pattern) a.pattern_text = default_split_pattern(a.key);
  return parse_split_pattern(a.pattern_text, a.pattern);
}

}  // namespace twine
