#include "tools/split/split_tool.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "merge/input.h"
#include "records/wrap32.h"
#include "tools/common/text/echo_line.h"
#include "tools/common/pairs/byte_order_hint.h"
#include "tools/common/pairs/pair_scan.h"
#include "tools/common/text/text_form.h"
#include "tools/common/report/tool_output.h"
#include "tools/split/split_args.h"
#include "tools/split/split_listing.h"
#include "tools/split/split_outputs.h"
#include "unitio/banner.h"
#include "unitio/lines.h"
#include "unitio/report.h"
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

// A run under way: its files, its counts, and the end that fails it.
class SplitRun {
 public:
  explicit SplitRun(const SplitArgs& a) : a_(a), counts_(a.inputs.size()) {}

  // Refusals made before anything is written; then the listing, the files'
  // folder and the open-file limit. False, with the failure reported, when
  // the run cannot start.
  bool start(std::string_view program_name);

  // Splits every input in turn; false, with the failure reported and every
  // new file removed, when the run failed.
  bool split_all();

  // Moves the files into place and lists the counts; ends the process.
  [[noreturn]] void finish();

 private:
  bool split_input(std::size_t k);
  bool fail(const std::string& message);
  bool list(const std::string& lines);

  const SplitArgs& a_;
  SplitOutputs outputs_;
  std::vector<InputCounts> counts_;
};

// Keeps the identity of a regular file.
void file_id(const struct stat& st, std::vector<FileId>& ids) {
  if (S_ISREG(st.st_mode)) ids.push_back({st.st_dev, st.st_ino});
}

bool SplitRun::fail(const std::string& message) {
  outputs_.discard();
  tool_error(kProgram, message + "; no file was changed");
  return false;
}

bool SplitRun::list(const std::string& lines) {
  const Outcome err = unit_write_line(kListingUnit, lines, take_errors);
  if (err == kDone) return true;
  return fail(error_text(err, kListingUnit, a_.has_listing ? a_.listing : "standard output"));
}

bool SplitRun::start(std::string_view program_name) {
  // Every input that is a regular file, under any name: no output may be one.
  std::vector<FileId> refused;
  for (const std::string& in : a_.inputs) {
    struct stat st {};
    const bool known = in == "-" ? ::fstat(0, &st) == 0 : ::stat(in.c_str(), &st) == 0;
    if (!known) return fail(printable(in) + ": " + std::strerror(errno));
    file_id(st, refused);
  }
  if (a_.has_listing) {
    if (struct stat st {}; ::stat(a_.listing.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                           std::find(refused.begin(), refused.end(),
                                     FileId{st.st_dev, st.st_ino}) != refused.end()) {
      return fail("the listing " + printable(a_.listing) + " is an input (name another with -l)");
    }
    const Outcome err = unit_open(kListingUnit, a_.listing, UnitForm::formatted,
                                  UnitStatus::create_if_missing, UnitPosition::at_end,
                                  take_errors);
    if (err != kDone) return fail(error_text(err, kListingUnit, a_.listing));
    if (struct stat st {}; ::stat(a_.listing.c_str(), &st) == 0) file_id(st, refused);
  } else if (struct stat st {}; ::fstat(1, &st) == 0) {
    // Standard output, the listing, may be a file too.
    file_id(st, refused);
  }

  struct rlimit rl {};
  const std::uint64_t limit = ::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY
                                  ? rl.rlim_cur
                                  : kMostOpen + kOtherFiles;
  if (limit <= kOtherFiles) {
    return fail("the open-file limit is " + std::to_string(limit) + "; at least " +
                std::to_string(kOtherFiles + 1) + " are needed (see ulimit -n)");
  }
  std::string error;
  if (!outputs_.start(a_, std::min(limit - kOtherFiles, kMostOpen), std::move(refused), error)) {
    return fail(error);
  }
  return list(echo_line(program_name, a_.given, a_.has_listing));
}

bool SplitRun::split_input(std::size_t k) {
  const std::string& name = a_.inputs[k];
  const auto number = static_cast<std::int32_t>(k + 1);
  const std::string which = "input " + std::to_string(number) + " (" + printable(name) + ")";
  Outcome opened = kDone;
  if (name == "-") {
    opened = unit_attach(kInputUnit, 0, UnitForm::unformatted, take_errors);
  } else {
    opened = unit_open(kInputUnit, name, UnitForm::unformatted, UnitStatus::must_exist,
                       UnitPosition::at_start, take_errors);
    // A file named twice is still connected: read it again from the top.
    if (opened == kDone) opened = unit_rewind(kInputUnit, take_errors);
  }
  if (opened != kDone) return fail(error_text(opened, kInputUnit, name));

  InputCounts& count = counts_[k];
  std::string error;
  for (std::int64_t pair = 1;; ++pair) {
    const Scan s = scan_pair(kInputUnit, buffer, kBufferWords);
    if (s.status == ScanStatus::end) return true;
    if (s.status == ScanStatus::failed) {
      return fail(error_text(s.error, kInputUnit, name == "-" ? "standard input" : name));
    }
    if (s.status == ScanStatus::damaged) {
      std::string hint = pair == 1 ? byte_order_hint(kInputUnit) : std::string();
      if (!hint.empty()) hint = " (" + hint + ")";
      const std::string damage = "pair " + std::to_string(pair) + " at byte " +
                                 std::to_string(s.offset) + ": " + s.damage + hint;
      if (!a_.allow_damaged) {
        return fail(which + ": " + damage + " (--allow-damaged keeps the pairs before it)");
      }
      tool_error(kProgram, "warning: " + which + ": " + damage + "; the input ends there");
      return list(split_warning_lines(number, name, damage));
    }
    count.read = wrap_add(count.read, 1);
    if (!a_.selection.takes(buffer)) continue;
    SplitFile* file = outputs_.file_for(split_key_word(a_.key, buffer), error);
    if (file == nullptr) return fail(error);
    if (!outputs_.write(*file, buffer, s.len, error)) return fail(error);
    count.taken = wrap_add(count.taken, 1);
  }
}

bool SplitRun::split_all() {
  for (std::size_t k = 0; k < a_.inputs.size(); ++k) {
    if (!split_input(k)) return false;
  }
  return true;
}

void SplitRun::finish() {
  std::string error;
  if (!outputs_.commit(error)) {
    outputs_.discard();
    tool_error(kProgram, error);
    units_close_all();
    std::exit(kToolFailed);
  }
  // The counts go out in one write once every file is in place.
  std::int32_t read = 0;
  std::int32_t written = 0;
  std::string lines;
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
  unit_write_line(kListingUnit, lines);
  xit("TWINE-SP", 0);
}

}  // namespace

int split_main(std::string_view program, const SplitArgs& args) {
  SplitRun run(args);
  if (!run.start(program) || !run.split_all()) return kToolFailed;
  run.finish();
}

}  // namespace twine
