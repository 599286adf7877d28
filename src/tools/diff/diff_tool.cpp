#include "tools/diff/diff_tool.h"

#include "merge/input.h"
#include "tools/common/pairs/input_unit.h"
#include "tools/common/commit/same_file.h"
#include "tools/common/options/selection_tally.h"
#include "tools/common/pairs/byte_order_hint.h"
#include "tools/common/report/exit_status.h"
#include "tools/common/report/message.h"
#include "tools/common/report/tool_output.h"
#include "tools/common/report/unit_reports.h"
#include "tools/diff/diff_compare.h"
#include "tools/diff/diff_json.h"
#include "tools/diff/diff_text.h"
#include "tools/diff/pair_index.h"

namespace twine {
namespace {

constexpr std::string_view kProgram = "twine-diff";

// The units of A and B: a byte order setting for unit 1 or 2 applies to
// that file, as for twine's inputs.
constexpr std::int32_t kUnitA = 1;
constexpr std::int32_t kUnitB = 2;

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// What twine can read whole, each file's pair is read into.
std::int32_t buffer_a[kBufferWords];
std::int32_t buffer_b[kBufferWords];

// The report goes to standard output: an input that is that file would
// have the report written into it.
bool is_standard_output(const std::string& file) {
  return file == "-" ? same_regular_file(kStandardOutput, kStandardInput)
                     : same_regular_file(kStandardOutput, file);
}

Message damage_message(const DiffInput& in, std::string remedy) {
  const DiffDamage& d = *in.damage();
  return {in.shown(), place_text(d.at), d.what + (d.hint.empty() ? "" : " (" + d.hint + ")"),
          std::move(remedy)};
}

// Writes what standard output holds; 0, or the status of a write that
// failed (after its message).
int flush_output() {
  if (out_flush()) return kExitOk;
  FileFailure f;
  f.error = kErrWrite;
  f.sys_errno = out_error();
  f.writes = true;
  report(kProgram, file_error_message("standard output", f));
  return file_error_status(kErrWrite);
}

// The run once both files are open: the comparison, its messages, the
// report, and the exit status.
int compare_and_report(const DiffArgs& args, DiffInput& a, DiffInput& b) {
  SelectionTally tally(args.selection);
  DiffReport found(args.max);
  const CompareOptions options{args.brief, args.allow_damaged, false};
  const CompareOutcome out = compare_files(a, b, tally, options, found);
  DiffInput& side = out.side == Side::a ? a : b;
  DiffDocument doc{a, b, nullptr, &out, 0, args.allow_damaged, args.allow_empty, args.max};
  switch (out.end) {
    case CompareEnd::stopped: return kExitDiffers;
    case CompareEnd::failed:
      report(kProgram, side.failure_message());
      doc.exit_status = file_error_status(side.failure()->error);
      break;
    case CompareEnd::damaged:
      report(kProgram,
             damage_message(side, "repair it, or give --allow-damaged to compare the pairs "
                                  "before it"));
      doc.exit_status = kExitDamaged;
      break;
    case CompareEnd::no_memory:
      report(kProgram, {"", "not enough memory for the index",
                        std::to_string(out.indexed) + " pairs indexed, " +
                            std::to_string(kIndexEntryBytes) + " bytes each",
                        "compare files in merge order, which need no index, or select fewer pairs"});
      doc.exit_status = kExitNoMemory;
      break;
    case CompareEnd::done: {
      if (!args.brief) {
        for (const DiffInput* in : {&a, &b}) {
          if (!in->damage()) continue;
          report(kProgram, damage_message(*in, "compared up to there (--allow-damaged)"));
        }
      }
      // Brief: a selection's warnings would be the only words of the run.
      if ((!args.brief || !tally.acceptable(args.allow_empty)) &&
          !tally.report(kProgram, args.allow_empty, "nothing was compared")) {
        doc.exit_status = kExitNothingSelected;
        break;
      }
      const int status = found.differs() ? kExitDiffers : kExitOk;
      if (args.brief) return status;
      doc.report = &found;
      doc.exit_status = status;
      out_write(args.json ? diff_json(doc) : report_text({found, a, b, out}));
      const int written = flush_output();
      return written != kExitOk ? written : status;
    }
  }
  if (args.json && !args.brief) {
    out_write(diff_json(doc));
    if (const int written = flush_output(); written != kExitOk) return written;
  }
  return doc.exit_status;
}

}  // namespace

int diff_main(const DiffArgs& args) {
  report_units_as(kProgram);
  // Checked before anything is read or written: the file stays as it was.
  if (!args.brief) {
    for (const std::string& file : {args.a, args.b}) {
      if (!is_standard_output(file)) continue;
      FileFailure f;
      f.error = kErrInUse;
      f.note = "it is the file standard output goes to, which the run would write into";
      f.remedy = "send standard output to another file";
      report(kProgram, file_error_message(shown_file(file, false), f));
      return file_error_status(kErrInUse);
    }
  }
  read_as_the_file_shows(kUnitA);
  read_as_the_file_shows(kUnitB);
  DiffInput a(kUnitA, args.a, buffer_a);
  DiffInput b(kUnitB, args.b, buffer_b);
  // Both opened before either is read: a name mistyped fails at once.
  for (DiffInput* in : {&a, &b}) {
    if (in->open()) continue;
    report(kProgram, in->failure_message());
    const int status = file_error_status(in->failure()->error);
    if (args.json) {
      out_write(diff_json({a, b, nullptr, nullptr, status, args.allow_damaged, args.allow_empty,
                           args.max}));
      if (const int written = flush_output(); written != kExitOk) return written;
    }
    return status;
  }
  return compare_and_report(args, a, b);
}

}  // namespace twine
