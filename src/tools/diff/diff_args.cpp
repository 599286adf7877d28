/*
 * Fills a DiffArgs in stages: the shared parser splits the command line by the option table, each
 * option found is then applied in turn, and the checks that need the whole line come last. The
 * first problem ends the work and is returned as text, so the options applied before it stay in
 * the struct.
 */
#include "tools/diff/diff_args.h"

#include <charconv>

#include "tools/common/text/text_form.h"

namespace twine {
namespace {

enum OptionId { kBrief, kJson, kMax, kAllowDamaged, kAllowEmpty, kName, kKind, kLevel, kStep };

// The ids come back in GivenOption, where take() switches on them; an option added here needs a
// case there, since its default ignores unknown ids.
constexpr ToolOption kOptions[] = {
    {"brief", 'q', false, kBrief},
    {"json", 0, false, kJson},
    {"max", 0, true, kMax, false, "a number"},
    {"allow-damaged", 0, false, kAllowDamaged},
    {"allow-empty", 0, false, kAllowEmpty},
    {"name", 0, true, kName, true},
    {"kind", 0, true, kKind, true},
    {"level", 0, true, kLevel, true},
    {"step", 0, true, kStep, true},
};

SelectKey key_of_option(int id) {
  switch (id) {
    case kName: return SelectKey::name;
    case kKind: return SelectKey::kind;
    case kLevel: return SelectKey::level;
    default: return SelectKey::step;
  }
}

// A count of lines: a decimal number, 0 or more.
bool parse_count(const std::string& text, std::int64_t& value) {
  const char* end = text.data() + text.size();
  const auto [at, err] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character that is no digit, so "20x" is refused by the test
  // against `end`. Empty text and values beyond 64 bits fail through `err`; "-5" parses but is
  // below 0.
  return err == std::errc() && at == end && value >= 0;
}

// Puts one option into `a`; what is wrong with its value, empty when
// nothing is.
std::string take(const GivenOption& o, DiffArgs& a) {
  switch (o.id) {
    case kBrief: a.brief = true; break;
    case kJson: a.json = true; break;
    case kMax:
      if (!parse_count(o.value, a.max)) {
        return "--max: \"" + printable(o.value) + "\" is not a number of lines (0 or more)";
      }
      break;
    case kAllowDamaged: a.allow_damaged = true; break;
    case kAllowEmpty: a.allow_empty = true; break;
    case kName: case kKind: case kLevel: case kStep:
      return add_selection(a.selection, key_of_option(o.id), o.value);
    default: break;
  }
  return {};
}

}  // namespace

std::string parse_diff_args(int argc, char** argv, DiffArgs& a) {
  const ToolCommandLine line = parse_tool_command_line(argc, argv, kOptions);
  a.ask = line.ask;
  // A request for help or the version returns here with no problem, before two files are demanded.
  if (!line.problem.empty() || line.ask != Ask::run) return line.problem;
  for (const GivenOption& o : line.options) {
    if (std::string problem = take(o, a); !problem.empty()) return problem;
  }
  if (line.operands.size() != 2) {
    return line.operands.size() < 2 ? "two files to compare are needed, A and B"
                                    : "more than two files named: twine-diff compares two";
  }
  a.a = line.operands[0];
  a.b = line.operands[1];
  // Both sides would draw on one stream, each missing what the other had read.
  if (a.a == "-" && a.b == "-") return "standard input (-) named for both files";
  if (a.brief && a.json) return "--brief prints nothing: it does not go with --json";
  return {};
}

}  // namespace twine
