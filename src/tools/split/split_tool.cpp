#include "tools/split/split_tool.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "merge/input.h"
#include "records/wrap32.h"
#include "tools/common/pairs/input_unit.h"
#include "tools/common/commit/pending_files.h"
#include "tools/common/options/selection_tally.h"
#include "tools/common/pairs/byte_order_hint.h"
#include "tools/common/pairs/pair_scan.h"
#include "tools/common/report/exit_status.h"
#include "tools/common/report/message.h"
#include "tools/common/report/tool_output.h"
#include "tools/common/report/unit_reports.h"
#include "tools/common/text/echo_line.h"
#include "tools/common/text/text_form.h"
#include "tools/split/split_args.h"
#include "tools/split/split_listing.h"
#include "tools/split/split_outputs.h"
#include "unitio/banner.h"
#include "unitio/lines.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr std::string_view kProgram = "twine-split";

// The inputs are read one after another on unit 1 (as twine-dump reads);
// the listing is unit 6.
constexpr std::int32_t kInputUnit = 1;
constexpr std::int32_t kListingUnit = 6;

// Descriptors beside the open files: the standard streams, the input, the
// listing, a new file being made, and a few for the system's own use.
constexpr std::uint64_t kOtherFiles = 3 + 1 + 1 + 1 + 2;

// The most files kept open at once, whatever the limit allows: each holds a
// small block of gathered pairs.
constexpr std::uint64_t kMostOpen = 64;

// Room for the largest pair twine can hold.
std::int32_t buffer[kBufferWords];

struct InputCounts {
  std::int32_t read = 0;
  std::int32_t taken = 0;
};

// A run under way: its files, its counts, the listing it will write, and
// the end that fails it. Nothing is written anywhere before the whole run
// has succeeded: the files go under hidden names, the listing is kept, and
// both are put in place at the end, the listing first.
class SplitRun {
 public:
  SplitRun(std::string_view program_name, const SplitArgs& a)
      : program_name_(program_name), a_(a), counts_(a.inputs.size()), tally_(a.selection) {}

  // Refusals made before anything is read or written: the inputs, the
  // listing, the files' folder and the open-file limit. False, with
  // failure() set, when the run cannot start.
  bool start();

  // Splits every input in turn; false, with failure() set, when the run
  // failed.
  bool split_all();

  // Closes the files, writes the listing whole, then moves the files into
  // place together; false, with failure() set, when that failed (no file
  // was changed then).
  bool finish();

  const Failure& failure() const { return failure_; }

  // Removes every new file not yet in place.
  void discard() { outputs_.discard(); }

 private:
  bool split_input(std::size_t k);
  bool fail(Failure f);
  bool check_listing(std::vector<FileId>& refused);
  bool write_listing();

  std::string_view program_name_;
  const SplitArgs& a_;
  SplitOutputs outputs_;
  std::vector<InputCounts> counts_;
  SelectionTally tally_;
  std::string warnings_;  // the listing lines of damaged inputs let pass
  int listing_slot_ = -1;  // the listing file, taken back should the run fail
  Failure failure_;
};

// Keeps the identity of a regular file.
void file_id(const struct stat& st, std::vector<FileId>& ids) {
  if (S_ISREG(st.st_mode)) ids.push_back({st.st_dev, st.st_ino});
}

std::string listing_shown(const SplitArgs& a) {
  return a.has_listing ? printable(a.listing) + " (the listing)" : "standard output";
}

bool SplitRun::fail(Failure f) {
  failure_ = std::move(f);
  return false;
}

// The listing file must not be an input, and must be one the run may make
// or append to: checked now, made only at the end.
bool SplitRun::check_listing(std::vector<FileId>& refused) {
  if (!a_.has_listing) {
    // Standard output, the listing, may be a file too.
    if (struct stat st {}; ::fstat(1, &st) == 0) file_id(st, refused);
    return true;
  }
  const std::string shown = listing_shown(a_);
  struct stat st {};
  if (::stat(a_.listing.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode) &&
        std::find(refused.begin(), refused.end(), FileId{st.st_dev, st.st_ino}) != refused.end()) {
      return fail(file_failure(shown, {kErrInUse, 0, true, "it is an input",
                                       "name another listing with -l"}));
    }
    if (S_ISDIR(st.st_mode)) {
      return fail(file_failure(shown, {kErrOpen, EISDIR, true, {}, {}}));
    }
    if (::faccessat(AT_FDCWD, a_.listing.c_str(), W_OK, AT_EACCESS) != 0) {
      const int err = errno;
      return fail(file_failure(shown, {err == EROFS ? kErrReadOnly : open_error_number(err), err,
                                       true, {}, {}}));
    }
    file_id(st, refused);
    return true;
  }
  const int missing = errno;
  if (missing != ENOENT) {
    return fail(file_failure(shown, {open_error_number(missing), missing, true, {}, {}}));
  }
  const std::size_t slash = a_.listing.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : a_.listing.substr(0, slash + 1);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    const int err = errno;
    return fail(file_failure(shown, {open_error_number(err), err, true, {}, {}}));
  }
  return true;
}

bool SplitRun::start() {
  // Every input that is a regular file, under any name: no output may be one.
  std::vector<FileId> refused;
  for (std::size_t k = 0; k < a_.inputs.size(); ++k) {
    const std::string& in = a_.inputs[k];
    struct stat st {};
    const bool known = in == "-" ? ::fstat(0, &st) == 0 : ::stat(in.c_str(), &st) == 0;
    if (!known) {
      const int err = errno;
      return fail(file_failure(
          input_name(in, static_cast<std::int32_t>(k + 1), a_.inputs.size() > 1),
          {open_error_number(err), err, false, {}, {}}));
    }
    file_id(st, refused);
  }
  if (!check_listing(refused)) return false;

  struct rlimit rl {};
  const std::uint64_t limit = ::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY
                                  ? rl.rlim_cur
                                  : kMostOpen + kOtherFiles;
  if (limit <= kOtherFiles) {
    return fail({{"", "too few open files",
                  "the limit is " + std::to_string(limit) + "; at least " +
                      std::to_string(kOtherFiles + 1) + " are needed",
                  "raise the limit (ulimit -n)"},
                 kExitTooManyFiles});
  }
  return outputs_.start(a_, std::min(limit - kOtherFiles, kMostOpen), std::move(refused), failure_);
}

bool SplitRun::split_input(std::size_t k) {
  const std::string& name = a_.inputs[k];
  const auto number = static_cast<std::int32_t>(k + 1);
  const std::string shown = input_name(name, number, a_.inputs.size() > 1);
  unit_show_as(kInputUnit, shown);
  Outcome opened = kDone;
  if (name == "-") {
    opened = unit_attach(kInputUnit, 0, UnitForm::unformatted, take_errors);
  } else {
    opened = unit_open(kInputUnit, name, UnitForm::unformatted, UnitStatus::must_exist,
                       UnitPosition::at_start, take_errors);
    // A file named twice is still connected: read it again from the top.
    if (opened == kDone) opened = unit_rewind(kInputUnit, take_errors);
  }
  if (opened != kDone) {
    return fail(file_failure(shown, {opened, unit_last_errno(kInputUnit), false, {}, {}}));
  }

  InputCounts& count = counts_[k];
  Failure failure;
  for (std::int64_t pair = 1;; ++pair) {
    const Scan s = scan_pair(kInputUnit, buffer, kBufferWords);
    if (s.status == ScanStatus::end) return true;
    if (s.status == ScanStatus::failed) {
      return fail(file_failure(shown, {s.error, unit_last_errno(kInputUnit), false, {}, {}}));
    }
    if (s.status == ScanStatus::damaged) {
      std::string hint = pair == 1 ? byte_order_hint(kInputUnit) : std::string();
      if (!hint.empty()) hint = " (" + hint + ")";
      const std::string damage = "pair " + std::to_string(pair) + " at byte " +
                                 std::to_string(s.offset) + ": " + s.damage + hint;
      if (!a_.allow_damaged) {
        return fail({{shown, damage, {},
                      "repair or leave out that input, or give --allow-damaged to keep the "
                      "pairs before it"},
                     kExitDamaged});
      }
      tool_error(kProgram, "warning: " + shown + ": " + damage +
                               "; that input ends there (--allow-damaged)");
      warnings_ += split_warning_lines(number, name, damage) + "\n";
      return true;
    }
    count.read = wrap_add(count.read, 1);
    if (!tally_.takes(buffer)) continue;
    SplitFile* file = outputs_.file_for(split_key_word(a_.key, buffer), failure);
    if (file == nullptr || !outputs_.write(*file, buffer, s.len, failure)) {
      return fail(std::move(failure));
    }
    count.taken = wrap_add(count.taken, 1);
  }
}

bool SplitRun::split_all() {
  for (std::size_t k = 0; k < a_.inputs.size(); ++k) {
    if (!split_input(k)) return false;
  }
  if (!tally_.report(kProgram, a_.allow_empty, "no file was changed")) {
    // The lines are out already; the run ends with the status alone.
    return fail({{}, kExitNothingSelected});
  }
  return true;
}

// The whole listing in one write: the command line, the warnings of the
// damaged inputs let pass, the counts, a line per file, the totals and the
// END banner.
bool SplitRun::write_listing() {
  std::int32_t read = 0;
  std::int32_t written = 0;
  std::string lines = echo_line(program_name_, a_.given, a_.has_listing) + "\n" + warnings_;
  for (std::size_t k = 0; k < counts_.size(); ++k) {
    lines += split_input_counts_line(static_cast<std::int32_t>(k + 1), counts_[k].read,
                                     counts_[k].taken, a_.inputs[k]);
    lines += '\n';
    read = wrap_add(read, counts_[k].read);
    written = wrap_add(written, counts_[k].taken);
  }
  for (const SplitFile& f : outputs_.files()) {
    lines += split_file_line(a_.key, f.value, f.pairs, f.path);
    lines += '\n';
  }
  lines += split_total_line(static_cast<std::int32_t>(counts_.size()), read,
                            static_cast<std::int32_t>(outputs_.files().size()), written);
  lines += '\n';
  lines += banner_line("TWINE-SP", 0);

  const std::string shown = listing_shown(a_);
  unit_show_as(kListingUnit, shown);
  if (a_.has_listing) {
    // A listing file that is made now goes again, and one appended to is
    // cut back, when the run fails from here on or is killed: its lines
    // would say that files were written.
    pending_install();
    struct stat st {};
    const bool existed = ::stat(a_.listing.c_str(), &st) == 0;
    const Outcome err = unit_open(kListingUnit, a_.listing, UnitForm::formatted,
                                  UnitStatus::create_if_missing, UnitPosition::at_end, take_errors);
    if (err != kDone) {
      return fail(file_failure(shown, {err, unit_last_errno(kListingUnit), true, {}, {}}));
    }
    if (!existed) {
      listing_slot_ = pending_add(a_.listing);
    } else if (S_ISREG(st.st_mode)) {
      listing_slot_ = pending_cut_back(a_.listing, unit_position(kListingUnit));
    }
  }
  Outcome err = unit_write_line(kListingUnit, lines, take_errors);
  // A listing file is closed, and its close checked, before any file moves.
  if (err == kDone && a_.has_listing) err = unit_close(kListingUnit, take_errors);
  if (err != kDone) {
    return fail(file_failure(shown, {err, unit_last_errno(kListingUnit), true, {}, {}}));
  }
  return true;
}

bool SplitRun::finish() {
  if (!outputs_.close(failure_) || !write_listing() || !outputs_.commit(failure_)) return false;
  pending_forget(listing_slot_);
  return true;
}

}  // namespace

int split_main(std::string_view program, const SplitArgs& args) {
  report_units_as(kProgram);
  // Each input is read in the byte order its first length field shows,
  // unless ZANT_ENDIAN names unit 1, as twine-dump and twine-chain read.
  read_as_the_file_shows(kInputUnit);
  SplitRun run(program, args);
  if (run.start() && run.split_all() && run.finish()) {
    units_close_all();
    std::exit(kExitOk);
  }
  run.discard();
  const Failure& f = run.failure();
  if (!f.message.what.empty()) {
    // Whatever failed, the folder is as it was: every message says so.
    Message m = f.message;
    if (m.remedy.find("no file was changed") == std::string::npos) {
      m.remedy += (m.remedy.empty() ? "" : "; ") + std::string("no file was changed");
    }
    report(kProgram, m);
  }
  units_close_all();
  return f.status;
}

}  // namespace twine
