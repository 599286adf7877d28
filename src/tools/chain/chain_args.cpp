#include "tools/chain/chain_args.h"

#include <algorithm>

#include "tools/common/text_form.h"

namespace twine {
namespace {

// The options that take a file name, and where each puts it.
struct FileOption {
  const char* name;
  std::string ChainArgs::*file;
  bool ChainArgs::*given;
};

bool output_given(const ChainArgs& a) { return !a.output.empty(); }

// The options that take a list of the selection.
struct ListOption {
  const char* name;
  SelectKey key;
};
constexpr ListOption kListOptions[] = {{"--name", SelectKey::name},
                                       {"--kind", SelectKey::kind},
                                       {"--level", SelectKey::level},
                                       {"--step", SelectKey::step}};

}  // namespace

std::string parse_chain_args(int argc, char** argv, ChainArgs& a) {
  static bool ChainArgs::*const no_flag = nullptr;
  const FileOption options[] = {{"-o", &ChainArgs::output, no_flag},
                                {"-l", &ChainArgs::listing, &ChainArgs::has_listing},
                                {"--dropped", &ChainArgs::dropped, &ChainArgs::has_dropped},
                                {"--summary", &ChainArgs::summary, &ChainArgs::has_summary},
                                {"--inputs-from", &ChainArgs::inputs_from,
                                 &ChainArgs::has_inputs_from}};
  bool options_done = false;
  for (int i = 1; i < argc; ++i) a.given.emplace_back(argv[i]);
  for (std::size_t i = 0; i < a.given.size(); ++i) {
    const std::string& arg = a.given[i];
    const auto option = std::find_if(std::begin(options), std::end(options),
                                     [&arg](const FileOption& o) { return arg == o.name; });
    const auto list = std::find_if(std::begin(kListOptions), std::end(kListOptions),
                                   [&arg](const ListOption& o) { return arg == o.name; });
    if (!options_done && arg == "--") {
      options_done = true;
    } else if (!options_done && option != std::end(options)) {
      const bool seen = option->given != nullptr ? a.*(option->given) : output_given(a);
      if (seen) return "option " + arg + " given twice";
      if (i + 1 == a.given.size() || a.given[i + 1].empty()) {
        return "option " + arg + " needs a file name";
      }
      a.*(option->file) = a.given[++i];
      if (option->given != nullptr) a.*(option->given) = true;
    } else if (!options_done && list != std::end(kListOptions)) {
      if (i + 1 == a.given.size()) return "option " + arg + " needs a list";
      if (std::string problem = add_selection(a.selection, list->key, a.given[++i]);
          !problem.empty()) {
        return problem;
      }
    } else if (!options_done && arg == "--progress") {
      a.progress = true;
    } else if (!options_done && arg == "--allow-damaged") {
      a.allow_damaged = true;
    } else if (!options_done && arg == "--sync") {
      a.sync = true;
    } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
      return "unknown option " + printable(arg);
    } else {
      a.inputs.push_back(arg);
    }
  }
  if (!output_given(a)) return "no output named (-o OUT)";
  if (!a.has_inputs_from) {
    if (std::string problem = check_chain_inputs(a); !problem.empty()) return problem;
  }
  if (a.has_dropped && a.dropped == "-") return "--dropped needs a file, not standard output";
  if (a.has_listing && a.listing == "-") {
    return "-l needs a file; without -l the listing goes to standard output";
  }
  return {};
}

std::string check_chain_inputs(const ChainArgs& a) {
  if (a.inputs.empty()) return "no input named";
  const auto stdin_inputs = std::count(a.inputs.begin(), a.inputs.end(), "-");
  if (stdin_inputs > 1) return "standard input (-) named as more than one input";
  if (stdin_inputs > 0 && a.has_inputs_from && a.inputs_from == "-") {
    return "standard input (-) named as an input while --inputs-from - reads the names from it";
  }
  return {};
}

}  // namespace twine
