#include "tools/dump/dump_tool.h"

#include <string>
#include <string_view>
#include <vector>

#include "merge/driver.h"
#include "records/label.h"
#include "tools/common/byte_order_hint.h"
#include "tools/common/order_check.h"
#include "tools/common/pair_scan.h"
#include "tools/common/same_file.h"
#include "tools/common/text_form.h"
#include "tools/common/tool_output.h"
#include "unitio/report.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr std::string_view kProgram = "twine-dump";

// The unit the files are read on; a byte order setting for unit 1 applies.
constexpr std::int32_t kInputUnit = 1;

// Same capacity as the merge's buffers: what twine can read, the dump reads.
std::int32_t buffer[kBufferWords];

enum class Show { pairs, labels, nothing };

struct Options {
  Show show = Show::pairs;
  bool check = false;
};

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// The first file named that standard output is, under any name: dumping it
// would append to the file being read. Empty when there is none.
std::string file_that_is_standard_output(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    const bool same = file == "-" ? same_regular_file(kStandardOutput, kStandardInput)
                                  : same_regular_file(kStandardOutput, file);
    if (same) return file;
  }
  return {};
}

// Dumps or checks one file; false when it could not be read whole or is
// out of order (the reason is reported).
bool dump_file(const std::string& file, const Options& opt) {
  const std::string shown = printable(file);
  const std::string path = file == "-" ? "/dev/stdin" : file;
  Outcome outcome = unit_open(kInputUnit, path, UnitForm::unformatted, UnitStatus::must_exist,
                              UnitPosition::at_start, take_errors);
  // A file named twice is still connected: start it again from the top.
  if (outcome == kDone) outcome = unit_rewind(kInputUnit, take_errors);
  if (outcome != kDone) {
    tool_error(kProgram, error_text(outcome, kInputUnit, printable(path)));
    return false;
  }
  if (opt.show != Show::nothing) out_write("# file " + shown + "\n");

  OrderCheck order;
  std::string text;
  for (std::int64_t number = 1;; ++number) {
    const Scan s = scan_pair(kInputUnit, buffer, kBufferWords);
    if (s.status == ScanStatus::end) {
      if (opt.check) out_write(shown + ": " + std::to_string(number - 1) + " pairs in merge order\n");
      return true;
    }
    if (s.status == ScanStatus::failed) {
      tool_error(kProgram, error_text(s.error, kInputUnit, printable(path)));
      return false;
    }
    const std::string where =
        "pair " + std::to_string(number) + " at byte " + std::to_string(s.offset) + ": ";
    if (s.status == ScanStatus::damaged) {
      // Shown as comments, so that the text of the pairs before still
      // makes a file.
      if (opt.show != Show::nothing) {
        if (s.has_label) out_write("# " + label_line(number, s.offset, buffer) + "\n");
        out_write("# damaged: " + s.damage + "\n");
      }
      // Damage at the first pair may be a file in the other byte order.
      std::string hint = number == 1 ? byte_order_hint(kInputUnit) : std::string();
      if (!hint.empty()) hint = " (" + hint + ")";
      tool_error(kProgram, shown + ": " + where + s.damage + hint);
      return false;
    }
    text = label_line(number, s.offset, buffer) + "\n";
    if (opt.show == Show::pairs) append_data(text, buffer, buffer + kLabelWords, s.len - kLabelWords);
    if (opt.show != Show::nothing) out_write(text);
    if (opt.check) {
      if (const std::string problem = order.next(buffer); !problem.empty()) {
        tool_error(kProgram, shown + ": " + where + problem);
        return false;
      }
    }
  }
}

}  // namespace

const std::string_view kDumpUsage =
    "usage: twine-dump [--labels] [--check] FILE...\n"
    "Prints each pair of packed-record files as text that twine-gen reads back.\n"
    "  --labels      the label lines only, one line a pair\n"
    "  --check       check the pairs and the order a merge input should have;\n"
    "                prints one line per file (with --labels, the labels as well)\n"
    "  -h, --help    this text\n"
    "  --version     the version (alone on the command line, as --help)\n"
    "Options and files may come in any order; -- ends the options, and a long\n"
    "option may be shortened while it stays unique. A FILE of - is standard\n"
    "input. Exit status: 0 all well, 1 damage, disorder, a file that cannot be\n"
    "read or one that is also standard output, 2 a bad command line.\n"
    "See twine-dump(1).\n";

int dump_main(const DumpArgs& args) {
  // Checked before anything is written, so that the file stays as it was.
  if (const std::string file = file_that_is_standard_output(args.files); !file.empty()) {
    const std::string name = file == "-" ? "standard input" : printable(file);
    tool_error(kProgram, name + ": input file is output file (standard output); "
                               "send standard output to another file");
    return kToolFailed;
  }
  Options opt;
  opt.check = args.check;
  opt.show = args.labels ? Show::labels : (args.check ? Show::nothing : Show::pairs);
  bool ok = true;
  for (const std::string& file : args.files) ok = dump_file(file, opt) && ok;
  if (!out_flush()) {
    tool_error(kProgram, "cannot write standard output");
    return kToolFailed;
  }
  return ok ? kToolOk : kToolFailed;
}

}  // namespace twine
