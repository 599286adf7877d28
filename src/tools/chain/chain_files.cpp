#include "tools/chain/chain_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "merge/input.h"
#include "tools/common/tool_output.h"
#include "unitio/outcome.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr std::string_view kProgram = "twine-chain";

// Whether two names are one file: the same file when both exist, else the
// same path once links and dots are resolved (a file that does not exist
// yet, named twice).
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const bool has_a = ::stat(a.c_str(), &sa) == 0;
  const bool has_b = ::stat(b.c_str(), &sb) == 0;
  if (has_a && has_b) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (has_a != has_b) return false;
  std::error_code ec_a, ec_b;
  const auto pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a), ec_a);
  const auto pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b), ec_b);
  return !ec_a && !ec_b && pa == pb;
}

}  // namespace

void ChainFiles::open(const ChainArgs& a) {
  output_ = a.output;
  dropped_ = a.dropped;
  has_dropped_ = a.has_dropped;
  for (std::size_t k = 0; k < a.inputs.size(); ++k) {
    unit_declare_role(chain_input_unit(k), UnitRole::reads);
  }
  unit_declare_role(kChainOutputUnit, UnitRole::writes);
  unit_declare_role(kChainDroppedUnit, UnitRole::writes);
  // Standard output is the listing's only without -l: with it, the output
  // may go there.
  unit_declare_role(kChainListingUnit, a.has_listing ? UnitRole::idle : UnitRole::writes);

  for (std::size_t k = 0; k < a.inputs.size(); ++k) {
    const std::int32_t unit = chain_input_unit(k);
    if (a.inputs[k] == "-") {
      unit_attach(unit, 0, UnitForm::unformatted, handle_none);
    } else {
      unit_open(unit, a.inputs[k], UnitForm::unformatted, UnitStatus::must_exist,
                UnitPosition::at_start, handle_none);
      // A named pipe is opened only at its first read: checked now.
      unit_check_open(unit, handle_none);
    }
  }

  // The listing is bound before an output on standard output, which it
  // then no longer holds; a named output before the listing, which must
  // not be that file.
  if (a.output != "-") open_output(kChainOutputUnit, a.output, output_file_);
  if (a.has_listing) {
    if (a.output != "-" && same_file(a.listing, a.output)) {
      unit_refuse(kChainListingUnit, a.listing, kErrInUse);
    }
    unit_declare_role(kChainListingUnit, UnitRole::writes);
    unit_open(kChainListingUnit, a.listing, UnitForm::formatted, UnitStatus::create_if_missing,
              UnitPosition::at_end, handle_none);
  } else if (a.output == "-") {
    // The data take standard output; the listing goes beside the reports.
    unit_attach(kChainListingUnit, 2, UnitForm::formatted, handle_none);
  }
  if (a.output == "-") unit_attach(kChainOutputUnit, 1, UnitForm::unformatted, handle_none);

  if (a.has_dropped) {
    if ((a.output != "-" && same_file(a.dropped, a.output)) ||
        (a.has_listing && same_file(a.dropped, a.listing))) {
      unit_refuse(kChainDroppedUnit, a.dropped, kErrInUse);
    }
    open_output(kChainDroppedUnit, a.dropped, dropped_file_);
  }
}

void ChainFiles::open_output(std::int32_t unit, const std::string& name, ReplacedFile& file) {
  if (written_in_place(name)) {
    unit_open(unit, name, UnitForm::unformatted, UnitStatus::create_if_missing,
              UnitPosition::at_start, handle_none);
    return;
  }
  // Refused before the new file is made: an output that is a file another
  // unit binds (an input, under any name), and an existing one the user may
  // not write (read-only, immutable): its name could take the new file, but
  // whoever made it so did not want it replaced.
  unit_check_binding(unit, name, UnitForm::unformatted, UnitPosition::at_start, handle_none);
  if (struct stat st {}; ::stat(name.c_str(), &st) == 0 &&
                         ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) {
    unit_refuse(unit, name, kErrReadOnly);
  }
  if (!file.create(name, kProgram)) unit_refuse(unit, name, open_error_number(file.error_number()));
  unit_open(unit, file.path(), UnitForm::unformatted, UnitStatus::must_exist,
            UnitPosition::at_start, handle_none);
  unit_name_for_reports(unit, name);
}

void ChainFiles::finish() {
  finish_output(kChainOutputUnit, output_, output_file_);
  if (has_dropped_) finish_output(kChainDroppedUnit, dropped_, dropped_file_);
}

void ChainFiles::finish_output(std::int32_t unit, const std::string& name, ReplacedFile& file) {
  twine::finish_output(unit);
  if (file.path().empty()) return;
  // Not forced to the disk first: on a large merge that would cost the
  // disk's whole write time, and the new name already guards against a run
  // that is stopped half way.
  if (!file.commit(false)) {
    tool_error(kProgram, "cannot move the new file over " + file.error());
    unit_refuse(unit, name, kErrWrite);
  }
}

}  // namespace twine
