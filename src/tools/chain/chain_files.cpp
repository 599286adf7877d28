#include "tools/chain/chain_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "merge/input.h"
#include "tools/chain/chain_summary.h"
#include "tools/common/commit/commit_set.h"
#include "tools/common/compress/stream_filters.h"
#include "tools/common/pairs/input_unit.h"
#include "tools/common/report/exit_status.h"
#include "tools/common/report/message.h"
#include "tools/common/report/unit_reports.h"
#include "tools/common/text/text_form.h"
#include "unitio/banner.h"
#include "unitio/gather.h"
#include "unitio/lines.h"
#include "unitio/outcome.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr std::string_view kProgram = "twine-chain";

// Whether two names are one file that two outputs may not share: the same
// regular file or pipe when both exist (a character device such as
// /dev/null takes any number of outputs), else the same path once links and
// dots are resolved (a file that does not exist yet, named twice). An empty
// name is no file; nothing here throws.
bool same_file(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa {}, sb {};
  const bool has_a = ::stat(a.c_str(), &sa) == 0;
  const bool has_b = ::stat(b.c_str(), &sb) == 0;
  if (has_a && has_b) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && !S_ISCHR(sa.st_mode);
  }
  if (has_a != has_b) return false;
  std::error_code ec_a, ec_b;
  const auto pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ec_a), ec_a);
  const auto pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b, ec_b), ec_b);
  return !ec_a && !ec_b && pa == pb;
}

// Ends the run refusing `name` on `unit` with `error`; the report says
// `why`, and `remedy` when it is given.
[[noreturn]] void refuse(std::int32_t unit, const std::string& name, Outcome error,
                         const std::string& why, const std::string& remedy = {}) {
  unit_set_report_note(unit, why, remedy);
  unit_refuse(unit, name, error);
}

// Ends the run refusing `name`, whose new file cannot be made in `folder`
// (the check or the creation failed with `err`; `problem` says how).
[[noreturn]] void refuse_folder(std::int32_t unit, const std::string& name,
                                const std::string& folder, int err, const std::string& problem) {
  if (err == EACCES || err == EPERM || err == EROFS) {
    refuse(unit, name, open_error_number(err),
           "the new file that replaces it is made in its folder " + printable(folder) +
               ", which this run may not write (" + std::strerror(err) + ")",
           "make the folder writable, or name a file in another folder");
  }
  refuse(unit, name, open_error_number(err), problem);
}

// The refusals every output file shares: no name, a folder.
void check_file_name(std::int32_t unit, const std::string& name) {
  if (name.empty()) refuse(unit, name, kErrName, "an empty name names no file", "name a file");
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    refuse(unit, name, kErrOpen, "it is a folder", "name a file, not a folder");
  }
}

std::string same_as(std::string_view what, const std::string& name) {
  return "it is the same file as the " + std::string(what) + " " + printable(name);
}

}  // namespace

void ChainFiles::bind_inputs(const ChainArgs& a) {
  report_units_as(kProgram);
  output_ = a.output;
  dropped_ = a.dropped;
  has_dropped_ = a.has_dropped;
  sync_ = a.sync;
  for (std::size_t k = 0; k < a.inputs.size(); ++k) {
    unit_declare_role(chain_input_unit(k), UnitRole::reads);
  }
  unit_declare_role(kChainOutputUnit, UnitRole::writes);
  unit_declare_role(kChainDroppedUnit, UnitRole::writes);
  unit_show_as(kChainOutputUnit, shown_file(a.output, true) + " (the output)");
  unit_show_as(kChainDroppedUnit, shown_file(a.dropped, true) + " (the file of dropped pairs)");
  unit_show_as(kChainListingUnit, a.has_listing ? shown_file(a.listing, true) + " (the listing)"
                                                : std::string());
  // Standard output is the listing's only without -l: with it, the output
  // may go there.
  unit_declare_role(kChainListingUnit, a.has_listing ? UnitRole::idle : UnitRole::writes);

  // Thousands of inputs may be opened here, in one folder.
  const UnitsFolderKept folder;
  for (std::size_t k = 0; k < a.inputs.size(); ++k) {
    const std::int32_t unit = chain_input_unit(k);
    // Reports name the input by its file and its number among several.
    unit_show_as(unit, chain_input_shown(a, k));
    read_as_the_file_shows(unit);
    if (a.inputs[k] == "-") {
      unit_attach(unit, 0, UnitForm::unformatted, handle_none);
    } else {
      unit_open(unit, a.inputs[k], UnitForm::unformatted, UnitStatus::must_exist,
                UnitPosition::at_start, handle_none);
      // A named pipe is opened only at its first read: checked now.
      unit_check_open(unit, handle_none);
    }
  }
}

void ChainFiles::release_inputs(const ChainArgs& a) {
  for (std::size_t k = 0; k < a.inputs.size(); ++k) unit_close(chain_input_unit(k), handle_none);
}

void ChainFiles::open(const ChainArgs& a) {
  bind_inputs(a);
  open_outputs(a);
}

void ChainFiles::open_outputs(const ChainArgs& a) {
  // Every output is checked before any is made: a refused run creates no
  // file. Outputs written in place (devices, pipes) exist and are bound
  // now; the others are made once all have passed.
  const bool named_output = a.output != "-";
  const bool replace_output =
      named_output && check_output(kChainOutputUnit, a.output, !a.has_listing);
  if (a.has_listing && named_output && same_file(a.listing, a.output)) {
    refuse(kChainListingUnit, a.listing, kErrInUse, same_as("output", a.output));
  }
  bool replace_dropped = false;
  if (a.has_dropped) {
    if (named_output && same_file(a.dropped, a.output)) {
      refuse(kChainDroppedUnit, a.dropped, kErrInUse, same_as("output", a.output));
    }
    if (a.has_listing && same_file(a.dropped, a.listing)) {
      refuse(kChainDroppedUnit, a.dropped, kErrInUse, same_as("listing", a.listing));
    }
    replace_dropped = check_output(kChainDroppedUnit, a.dropped, !a.has_listing);
  }
  if (a.has_listing) {
    check_file_name(kChainListingUnit, a.listing);
    unit_declare_role(kChainListingUnit, UnitRole::writes);
    unit_check_binding(kChainListingUnit, a.listing, UnitForm::formatted, UnitPosition::at_end,
                       handle_none);
  }

  if (replace_output) make_output(kChainOutputUnit, a.output, output_file_);
  if (replace_dropped) make_output(kChainDroppedUnit, a.dropped, dropped_file_);
  // The listing is bound before an output on standard output, which it
  // then no longer holds.
  if (a.has_listing) {
    unit_open(kChainListingUnit, a.listing, UnitForm::formatted, UnitStatus::create_if_missing,
              UnitPosition::at_end, handle_none);
  } else if (!named_output) {
    // The data take standard output; the listing goes beside the reports.
    unit_attach(kChainListingUnit, 2, UnitForm::formatted, handle_none);
  }
  if (!named_output) unit_attach(kChainOutputUnit, 1, UnitForm::unformatted, handle_none);
  compress_output(kChainOutputUnit, a.output, a.compress);
  if (a.has_dropped) compress_output(kChainDroppedUnit, a.dropped, a.compress);
}

// Writes the output now bound to `unit` compressed, when `name` or
// --compress asks for it, else as it is; either way by worker threads, so
// that the merge goes on while the system writes (a plain output that
// cannot have its worker is written by the merge).
void ChainFiles::compress_output(std::int32_t unit, const std::string& name,
                                 const OutputCompression& c) {
  const CompressSpec choice = c.for_file(name);
  if (choice.method == Compression::none) {
    write_behind(unit);
    return;
  }
  if (write_compressed(unit, choice, c.worker_threads())) return;
  report(kProgram, {unit_shown(unit), "cannot write it compressed",
                    "the " + std::string(compression_name(choice.method)) +
                        " library could make no compressor",
                    "allow the run more memory, or give --compress none"});
  units_close_all();
  std::exit(kExitNoMemory);
}

// Refuses an output that cannot be had, creating nothing; binds one written
// in place. True when the output is to be replaced by a new file.
bool ChainFiles::check_output(std::int32_t unit, const std::string& name,
                              bool listing_on_stdout) {
  check_file_name(unit, name);
  if (written_in_place(name)) {
    // Without -l standard output carries the listing: data on its pipe
    // would end up among the listing's lines.
    if (listing_on_stdout &&
        unit_open_would_conflict(unit, name, UnitForm::unformatted, UnitPosition::at_start) &&
        unit_conflicting_unit(unit) == kChainListingUnit) {
      refuse(unit, name, kErrInUse, unit_report_note(unit) + ", where the listing goes",
             "name a listing file with -l");
    }
    unit_open(unit, name, UnitForm::unformatted, UnitStatus::create_if_missing,
              UnitPosition::at_start, handle_none);
    return false;
  }
  // An output that is a file another unit binds (an input, under any name),
  // and an existing one the user may not write (read-only, immutable): its
  // name could take the new file, but whoever made it so did not want it
  // replaced.
  unit_check_binding(unit, name, UnitForm::unformatted, UnitPosition::at_start, handle_none);
  if (struct stat st {}; ::stat(name.c_str(), &st) == 0 &&
                         ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) {
    unit_refuse(unit, name, kErrReadOnly);
  }
  const std::string folder = ReplacedFile::folder_for(name);
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    const int err = errno;
    refuse_folder(unit, name, folder, err,
                  "its new file cannot be made in its folder " + printable(folder) + " (" +
                      std::strerror(err) + ")");
  }
  return true;
}

void ChainFiles::make_output(std::int32_t unit, const std::string& name, ReplacedFile& file) {
  if (!file.create(name, kProgram)) {
    refuse_folder(unit, name, file.folder(), file.error_number(), file.error());
  }
  unit_open(unit, file.path(), UnitForm::unformatted, UnitStatus::must_exist,
            UnitPosition::at_start, handle_none);
  unit_name_for_reports(unit, name);
}

void ChainFiles::close_outputs() {
  finish_output(kChainOutputUnit);
  if (has_dropped_) finish_output(kChainDroppedUnit);
}

void ChainFiles::end_listing(std::string_view name) {
  // Gathered records reach their files before the banner claims an end.
  units_flush_gathered();
  unit_write_line(kChainListingUnit, banner_line(name, 0));
  std::int32_t failed = 0;
  if (units_close_all(&failed) != kDone) unit_fatal(failed, kErrWrite);
}

void ChainFiles::commit_and_exit(ReplacedFile* summary) {
  CommitSet set;
  if (summary != nullptr) set.add(*summary, unit_shown(kChainSummaryUnit));
  if (!dropped_file_.path().empty()) set.add(dropped_file_, unit_shown(kChainDroppedUnit));
  if (!output_file_.path().empty()) set.add(output_file_, unit_shown(kChainOutputUnit));
  // Forced to the disk only when asked: on a large merge that costs the
  // disk's whole write time, and the new names already guard against a run
  // that is stopped half way.
  if (!set.commit(sync_)) {
    report(kProgram, set.failure());
    std::exit(file_error_status(kErrWrite));
  }
  std::exit(0);
}

}  // namespace twine
