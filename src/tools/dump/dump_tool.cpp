#include "tools/dump/dump_tool.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "merge/driver.h"
#include "records/label.h"
#include "tools/dump/file_summary.h"
#include "tools/common/pairs/input_unit.h"
#include "tools/common/pairs/byte_order_hint.h"
#include "tools/common/pairs/order_check.h"
#include "tools/common/pairs/pair_scan.h"
#include "tools/common/commit/same_file.h"
#include "tools/common/text/text_form.h"
#include "tools/common/report/exit_status.h"
#include "tools/common/report/json_text.h"
#include "tools/common/report/message.h"
#include "tools/common/report/tool_output.h"
#include "tools/common/report/unit_reports.h"
#include "unitio/framing.h"
#include "unitio/stream_filter.h"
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
  bool summary = false;  // the labels summed up per name; data records passed over
  bool json = false;     // the summary as JSON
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

// The next pair of the input: whole, or, for a summary, its label with the
// data record passed over.
Scan next_pair(const Options& opt) {
  if (!opt.summary) return scan_pair(kInputUnit, buffer, kBufferWords);
  Scan s = scan_label(kInputUnit, buffer, kBufferWords);
  if (s.status == ScanStatus::label) scan_data(kInputUnit, nullptr, s);
  return s;
}

// The gravest of two statuses: a file error, then damage, then disorder.
int gravest(int a, int b) {
  const auto rank = [](int s) {
    return s == kExitOk ? 0 : s == kExitDiffers ? 1 : s == kExitDamaged ? 2 : 3;
  };
  return rank(b) > rank(a) ? b : a;
}

// The message of a file error on the input unit, as the file is shown.
std::string file_error_line(const std::string& shown, Outcome error) {
  return message_text(
      file_error_message(shown, {error, unit_last_errno(kInputUnit), false, {}, {}}));
}

// Reads the pairs of the open input, printing, checking and summing them up
// as the options say. Returns the file's status: 0, kExitDiffers when
// --check found it out of order, kExitDamaged, or a file error's (each
// reported).
// `named` is the file as its text names it ("-" for standard input),
// `shown` as messages name it.
int scan_file(const std::string& named, const std::string& shown, const Options& opt,
              FileSummary& summary) {
  OrderCheck order;
  bool in_order = true;
  std::string text;
  // The file's byte order, when its first length field chose it: known
  // once the first record has been read.
  std::string byte_order;
  for (std::int64_t number = 1;; ++number) {
    const Scan s = next_pair(opt);
    if (number == 1) {
      byte_order = found_byte_order(kInputUnit);
      if (!byte_order.empty()) byte_order = " (" + byte_order + ")";
      // A comment, so that twine-gen makes the file in the host's order.
      if (opt.show != Show::nothing || (opt.summary && !opt.json)) {
        out_write("# file " + named + byte_order + "\n");
      }
    }
    if (unit_first_length(kInputUnit).known) {
      summary.set_big_endian(unit_stores_big_endian(kInputUnit));
    }
    if (s.status == ScanStatus::end) {
      if (opt.check && !opt.summary) {
        out_write(named + ": " + std::to_string(number - 1) + " pairs in merge order" +
                  byte_order + "\n");
      }
      return in_order || !opt.check ? kExitOk : kExitDiffers;
    }
    if (s.status == ScanStatus::failed) {
      const std::string message = file_error_line(shown, s.error);
      tool_error(kProgram, message);
      summary.set_error(file_error_status(s.error), message);
      return file_error_status(s.error);
    }
    // Made only for a report: a summary makes no text per pair.
    const auto where = [&] {
      return "pair " + std::to_string(number) + " at byte " + std::to_string(s.offset) + ": ";
    };
    if (s.status == ScanStatus::damaged) {
      // Shown as comments, so that the text of the pairs before still
      // makes a file.
      if (opt.show != Show::nothing) {
        if (s.has_label) out_write("# " + label_line(number, s.offset, buffer) + "\n");
        out_write("# damaged: " + s.damage + "\n");
      }
      // A file that looks written in the other byte order is damaged at
      // its first pair (its first length is no label's); damage in a file
      // whose first length field chose the order is named with that order.
      std::string hint = byte_order_hint(kInputUnit);
      if (!hint.empty()) hint = " (" + hint + ")";
      // What to do: the text of the pairs before the damage makes a file.
      tool_error(kProgram, shown + ": " + where() + s.damage + hint + "; twine-dump " + named +
                               " | twine-gen -o NEW keeps the pairs before it");
      summary.set_damage(damage_kind_name(s.kind), {number, s.offset, s.damage + hint});
      return kExitDamaged;
    }
    if (opt.show != Show::nothing) {
      text = label_line(number, s.offset, buffer) + "\n";
      if (opt.show == Show::pairs) append_data(text, buffer, buffer + kLabelWords, s.len - kLabelWords);
      out_write(text);
    }
    if (opt.summary) summary.add(buffer, unit_position(kInputUnit) - s.offset);
    // A summary goes on past the first pair out of order, and notes it.
    if ((opt.check || opt.summary) && in_order) {
      if (const std::string problem = order.next(buffer); !problem.empty()) {
        in_order = false;
        if (opt.check) tool_error(kProgram, shown + ": " + where() + problem);
        if (!opt.summary) return kExitDiffers;
        summary.set_order_problem({number, s.offset, problem});
      }
    }
  }
}

// Dumps, checks or sums up one file; returns its status (see scan_file). A
// summary goes to standard output, or as JSON to `reports`.
int dump_file(const std::string& file, const Options& opt, nlohmann::ordered_json& reports) {
  const std::string shown = shown_file(file, false);
  const std::string path = file == "-" ? "/dev/stdin" : file;
  Outcome outcome = unit_open(kInputUnit, path, UnitForm::unformatted, UnitStatus::must_exist,
                              UnitPosition::at_start, take_errors);
  // A file named twice is still connected: start it again from the top.
  if (outcome == kDone) outcome = unit_rewind(kInputUnit, take_errors);
  FileSummary summary;
  if (outcome != kDone) {
    const std::string message = file_error_line(shown, outcome);
    tool_error(kProgram, message);
    summary.set_error(file_error_status(outcome), message);
    if (opt.json) reports.push_back(summary.json(file));
    return file_error_status(outcome);
  }
  const int status = scan_file(printable(file), shown, opt, summary);
  summary.set_compression(unit_read_filter_method(kInputUnit));
  if (opt.summary) {
    if (opt.json) {
      reports.push_back(summary.json(file));
    } else {
      out_write(summary.text());
    }
  }
  return status;
}

}  // namespace

const std::string_view kDumpUsage =
    "usage: twine-dump [--labels] [--check] [--summary [--json]] FILE...\n"
    "Prints each pair of packed-record files as text that twine-gen reads back.\n"
    "  --labels      the label lines only, one line a pair\n"
    "  --check       check the pairs and the order a merge input should have;\n"
    "                prints one line per file (with --labels, the labels as well)\n"
    "  --summary     per name: kinds, dimensions, packing, levels, steps, pairs\n"
    "                and bytes; then the totals, byte order and merge order.\n"
    "                Reads the labels only\n"
    "  --json        the summary as one JSON document\n"
    "  -h, --help    this text\n"
    "  --version     the version (alone on the command line, as --help)\n"
    "Options and files may come in any order; -- ends the options, and a long\n"
    "option may be shortened while it stays unique. A FILE of - is standard\n"
    "input; a file compressed with gzip, xz or zstd is read as it is, whatever\n"
    "its name (the text is not compressed: a pipe does that).\n"
    "Exit status: 0 all well; 1 --check found a pair out of order; 2 a bad\n"
    "command line; 3 a damaged file; else the number of the file error (29 a\n"
    "file not found, 38 standard output cannot be written, 39 a failed read, 48\n"
    "a file that is also standard output); with several files, the gravest.\n"
    "See twine-dump(1).\n";

int dump_main(const DumpArgs& args) {
  report_units_as(kProgram);
  // Checked before anything is written, so that the file stays as it was.
  if (const std::string file = file_that_is_standard_output(args.files); !file.empty()) {
    report(kProgram, file_error_message(shown_file(file, false),
                                        {kErrInUse, 0, false,
                                         "it is the file standard output goes to, which the "
                                         "run would write into",
                                         "send standard output to another file"}));
    return file_error_status(kErrInUse);
  }
  Options opt;
  opt.check = args.check;
  opt.summary = args.summary;
  opt.json = args.json;
  opt.show = args.labels ? Show::labels
                         : (args.check || args.summary ? Show::nothing : Show::pairs);
  read_as_the_file_shows(kInputUnit);
  int status = kExitOk;
  nlohmann::ordered_json reports = nlohmann::ordered_json::array();
  for (const std::string& file : args.files) status = gravest(status, dump_file(file, opt, reports));
  if (opt.json) {
    const nlohmann::ordered_json document = {{"format_version", kJsonFormatVersion},
                                             {"program", kProgram},
                                             {"exit_status", status},
                                             {"files", reports}};
    out_write(json_text(document));
  }
  if (!out_flush()) {
    report(kProgram, file_error_message("standard output", {kErrWrite, out_error(), true, {}, {}}));
    return file_error_status(kErrWrite);
  }
  return status;
}

}  // namespace twine
