#include "tools/split/split_args.h"

#include <getopt.h>

#include <algorithm>

#include "tools/common/text_form.h"

namespace twine {
namespace {

// getopt_long's values of the options that have no short form.
enum LongOnly : int {
  kBy = 256,
  kPattern,
  kName,
  kKind,
  kLevel,
  kStep,
  kAllowDamaged,
  kVersion,
};

constexpr struct option kOptions[] = {
    {"by", required_argument, nullptr, kBy},
    {"dir", required_argument, nullptr, 'd'},
    {"pattern", required_argument, nullptr, kPattern},
    {"listing", required_argument, nullptr, 'l'},
    {"name", required_argument, nullptr, kName},
    {"kind", required_argument, nullptr, kKind},
    {"level", required_argument, nullptr, kLevel},
    {"step", required_argument, nullptr, kStep},
    {"allow-damaged", no_argument, nullptr, kAllowDamaged},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// The option as the user would name it, for a message.
std::string option_name(int value) {
  if (value > 0 && value < 256) return std::string("-") + static_cast<char>(value);
  for (const struct option& o : kOptions) {
    if (o.name != nullptr && o.val == value) return std::string("--") + o.name;
  }
  return "an option";
}

// Sets a file or folder option once; a second one is a mistake, not an
// override.
std::string set_once(std::string& field, bool& given, int value, const char* text) {
  if (given) return "option " + option_name(value) + " given twice";
  if (*text == '\0') return "option " + option_name(value) + " needs a non-empty value";
  field = text;
  given = true;
  return {};
}

}  // namespace

std::string parse_split_args(int argc, char** argv, SplitArgs& a) {
  for (int i = 1; i < argc; ++i) a.given.emplace_back(argv[i]);
  bool has_key = false, has_dir = false, has_pattern = false;
  ::opterr = 0;
  ::optind = 0;  // 0 rather than 1: glibc starts afresh, so a second parse works too
  while (true) {
    const int c = ::getopt_long(argc, argv, ":d:l:h", kOptions, nullptr);
    if (c == -1) break;
    std::string problem;
    switch (c) {
      case kBy: {
        if (has_key) return "option --by given twice";
        if (!parse_split_key(::optarg, a.key)) {
          return "--by: \"" + printable(::optarg) + "\" is not name, kind, level or step";
        }
        has_key = true;
        break;
      }
      case 'd': problem = set_once(a.dir, has_dir, c, ::optarg); break;
      case 'l': problem = set_once(a.listing, a.has_listing, c, ::optarg); break;
      case kPattern: problem = set_once(a.pattern_text, has_pattern, c, ::optarg); break;
      case kName: problem = add_selection(a.selection, SelectKey::name, ::optarg); break;
      case kKind: problem = add_selection(a.selection, SelectKey::kind, ::optarg); break;
      case kLevel: problem = add_selection(a.selection, SelectKey::level, ::optarg); break;
      case kStep: problem = add_selection(a.selection, SelectKey::step, ::optarg); break;
      case kAllowDamaged: a.allow_damaged = true; break;
      case 'h': a.help = true; break;
      case kVersion: a.version = true; break;
      case ':': return "option " + option_name(::optopt) + " needs a value";
      default:
        // An unknown short option sets optopt; a long one that is unknown
        // or an ambiguous prefix leaves it 0 and is the argument just passed.
        if (::optopt != 0) return "unknown option " + option_name(::optopt);
        return "unknown or ambiguous option " + printable(argv[::optind - 1]);
    }
    if (!problem.empty()) return problem;
  }
  if (a.help || a.version) return {};
  for (int i = ::optind; i < argc; ++i) a.inputs.emplace_back(argv[i]);
  if (!has_key) return "no key named (--by name, kind, level or step)";
  if (a.inputs.empty()) return "no input named";
  if (std::count(a.inputs.begin(), a.inputs.end(), "-") > 1) {
    return "standard input (-) named as more than one input";
  }
  if (a.has_listing && a.listing == "-") {
    return "-l needs a file; without -l the listing goes to standard output";
  }
  if (!has_pattern) a.pattern_text = default_split_pattern(a.key);
  return parse_split_pattern(a.pattern_text, a.pattern);
}

}  // namespace twine
