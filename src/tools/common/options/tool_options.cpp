#include "tools/common/options/tool_options.h"

#include <getopt.h>

#include <algorithm>
#include <cstring>

#include "env/help.h"
#include "tools/common/text/text_form.h"
#include "tools/common/report/exit_status.h"
#include "tools/common/report/tool_output.h"

namespace twine {
namespace {

// getopt_long returns a long option as this plus its index in the table,
// beyond any character, so that the form the user typed is known.
constexpr int kLongBase = 1000;

// Built-in ids, below any the commands use.
constexpr int kHelpId = -1;
constexpr int kVersionId = -2;

// The command's options and the two that every command takes.
std::vector<ToolOption> full_table(std::span<const ToolOption> options) {
  std::vector<ToolOption> table(options.begin(), options.end());
  table.push_back({"help", 'h', false, kHelpId});
  table.push_back({"version", 0, false, kVersionId});
  return table;
}

// The option as the user typed it: "--output" for any prefix of it, "-o".
std::string shown_name(const ToolOption& o, bool long_form) {
  return long_form ? "--" + std::string(o.name) : std::string{'-', o.letter};
}

// Why the long option `arg` (as typed, "--name" or "--name=value") was not
// taken: none of the table's names begins so, or more than one does; then
// the message lists them, in the order of the table, so that the user sees
// how much more to type.
std::string long_option_problem(std::string_view arg, const std::vector<ToolOption>& table) {
  std::string_view name = arg.substr(2);
  name = name.substr(0, name.find('='));
  std::vector<std::string> matches;
  for (const ToolOption& o : table) {
    if (std::string_view(o.name).starts_with(name)) matches.push_back("--" + std::string(o.name));
  }
  if (matches.size() < 2) return "unknown option " + printable(arg);
  std::string problem = "option " + printable(std::string("--").append(name)) + " is ambiguous: ";
  for (std::size_t i = 0; i < matches.size(); ++i) problem += (i > 0 ? ", " : "") + matches[i];
  return problem;
}

// What an option's value is, as a message names it.
std::string value_kind(const ToolOption& o) {
  if (o.value_kind != nullptr) return o.value_kind;
  return o.is_list ? "a list" : "a file name";
}

// The problem of a '?' or ':' from the parser. `arg` is the argument the
// parser stood at.
std::string parser_problem(int code, int optopt_value, std::string_view arg,
                           const std::vector<ToolOption>& table) {
  if (optopt_value >= kLongBase) {
    const ToolOption& o = table[static_cast<std::size_t>(optopt_value - kLongBase)];
    return code == ':' ? "option " + shown_name(o, true) + " needs " + value_kind(o)
                       : "option " + shown_name(o, true) + " takes no value";
  }
  if (optopt_value != 0) {
    const std::string shown = std::string{'-', static_cast<char>(optopt_value)};
    const auto letter = std::find_if(table.begin(), table.end(), [&](const ToolOption& o) {
      return o.letter == static_cast<char>(optopt_value);
    });
    return code == ':' && letter != table.end()
               ? "option " + shown + " needs " + value_kind(*letter)
               : "unknown option " + printable(shown);
  }
  return long_option_problem(arg, table);
}

}  // namespace

ToolCommandLine parse_tool_command_line(int argc, char** argv,
                                        std::span<const ToolOption> options) {
  const std::vector<ToolOption> table = full_table(options);
  std::vector<struct option> longs;
  // Leading ':': a missing value is told apart from an unknown option, and
  // the parser prints nothing itself.
  std::string letters = ":";
  for (std::size_t i = 0; i < table.size(); ++i) {
    const ToolOption& o = table[i];
    const int has_arg = o.takes_file ? required_argument : no_argument;
    longs.push_back({o.name, has_arg, nullptr, kLongBase + static_cast<int>(i)});
    if (o.letter != 0) letters += std::string(1, o.letter) + (o.takes_file ? ":" : "");
  }
  longs.push_back({nullptr, 0, nullptr, 0});

  // The parser moves operands behind the options: it works on a copy.
  std::vector<char*> args(argv, argv + (argc > 0 ? argc : 0));
  args.push_back(nullptr);
  const int count = argc > 0 ? argc : 0;

  ToolCommandLine line;
  std::vector<bool> seen(table.size(), false);
  optind = 0;  // 0, not 1: glibc then resets all of its state
  opterr = 0;
  for (;;) {
    const int code = getopt_long(count, args.data(), letters.c_str(), longs.data(), nullptr);
    if (code == -1) break;
    if (code == '?' || code == ':') {
      const std::string_view arg = optind > 0 && optind <= count ? args[optind - 1] : "";
      line.problem = parser_problem(code, optopt, arg, table);
      return line;
    }
    const bool long_form = code >= kLongBase;
    std::size_t at = 0;
    if (long_form) {
      at = static_cast<std::size_t>(code - kLongBase);
    } else {
      while (at < table.size() && table[at].letter != code) ++at;
    }
    const ToolOption& o = table[at];
    const std::string name = shown_name(o, long_form);
    if (o.takes_file && (optarg == nullptr || *optarg == '\0')) {
      line.problem = "option " + name + " needs " + value_kind(o);
      return line;
    }
    if (o.takes_file && !o.is_list && seen[at]) {
      line.problem = "option " + name + " given twice";
      return line;
    }
    seen[at] = true;
    if (o.id == kHelpId || o.id == kVersionId) {
      if (count != 2) {
        line.problem = name + " stands alone: give it without other arguments";
        return line;
      }
      line.ask = o.id == kHelpId ? Ask::help : Ask::version;
      continue;
    }
    line.options.push_back({o.id, o.takes_file ? std::string(optarg) : std::string()});
  }
  for (int i = optind; i < count; ++i) line.operands.emplace_back(args[static_cast<std::size_t>(i)]);
  return line;
}

int answer_command_line(std::string_view program, std::string_view usage, Ask ask,
                        const std::string& problem) {
  if (ask == Ask::help) return show_usage(usage);
  if (ask == Ask::version) return show_version(program);
  if (problem.empty()) return -1;
  tool_error(program, problem + " (try --help)");
  return kExitUsage;
}

}  // namespace twine
