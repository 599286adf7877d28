/*
 * Makes the JSON summary of a finished or stopped run and puts it where the user asked. open()
 * comes first: it checks the name against the run's other files and makes a new file, unless the
 * summary goes to standard output or is written in place. prepare() then builds the text and fills
 * the new file, and write_in_place() sends the same text to the other destinations. write() does
 * both and commits the new file. Without a summary, args_ stays null and these steps succeed
 * without doing anything.
 */
#include "tools/chain/chain_summary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "tools/common/report/json_text.h"
#include "tools/common/report/message.h"
#include "tools/common/text/text_form.h"
#include "tools/common/report/tool_output.h"
#include "unitio/outcome.h"
#include "unitio/sysio.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr std::string_view kProgram = "twine-chain";

using Json = nlohmann::ordered_json;

// Whether two names are one file: the same file when both exist, else the
// same path once links and dots are resolved. The outputs are bound under
// their new files' names, so the unit layer cannot tell.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  const bool has_a = ::stat(a.c_str(), &sa) == 0;
  const bool has_b = ::stat(b.c_str(), &sb) == 0;
  // Device and inode together identify a file, so hard links and symbolic links to it are caught
  // however the names are spelled.
  if (has_a && has_b) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (has_a != has_b) return false;
  std::error_code ec_a, ec_b;
  // weakly_canonical() accepts names that do not exist yet: "./sum.json" and "sum.json" come out
  // equal before either is made. A name that cannot be resolved counts as different.
  const auto pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a), ec_a);
  const auto pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b), ec_b);
  return !ec_a && !ec_b && pa == pb;
}

// Input k (from 0): its file, the byte order its unit read and its
// compression (null when a run that stopped early never read it), its
// counts and the damage that ended it, if any.
Json input_json(const ChainArgs& a, const Input& in, const InputDamage& d,
                std::string_view compression, bool reached, std::size_t k) {
  // Stays null for an input without damage. The nested lists below become an object because each
  // element is a pair that starts with a string.
  Json damage = nullptr;
  if (d.fault != ReadTrouble::none) {
    damage = {{"kind", damage_kind(d.fault)},
              {"pair", d.pair},
              {"byte", d.byte},
              {"what", damage_what(d)}};
  }
  // The unit is asked for its byte order only if the input was reached. For compression, null
  // means never read, while "none" means read without a decoder.
  return {{"input", k + 1},
          {"file", a.inputs[k]},
          {"byte_order", !reached                          ? Json(nullptr)
                         : unit_stores_big_endian(in.unit) ? Json("big")
                                                           : Json("little")},
          {"compression", !reached             ? Json(nullptr)
                          : compression.empty() ? Json("none")
                                                : Json(compression)},
          {"pairs_read", in.nrr},
          {"skipped", in.ns},
          {"merged", in.nr},
          {"dropped", in.nd},
          {"damage", std::move(damage)}};
}

// Writes all of `text` to the file `path`, opened with `flags` added to
// writing. 0 when it is written and closed, else the system's error number.
int write_whole(const std::string& path, int flags, const std::string& text) {
  // There is no O_CREAT, so the file must already exist, and without O_TRUNC in `flags` its old
  // length stays.
  const int fd = ::open(path.c_str(), flags | O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  // errno is taken before close(), which may change it. An error of the write is kept over a later
  // one of the close.
  int err = write_bytes(fd, text.data(), text.size()) ? 0 : errno;
  // Some file systems report a failed write only at the close.
  if (::close(fd) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace

std::string chain_summary_json(const ChainArgs& a, const ChainOutcome& o) {
  Json inputs = Json::array();
  // The sums are 64 bits wide: two inputs of 2,000,000,000 pairs give 4,000,000,000, which 32 bits
  // with a sign cannot hold.
  std::int64_t read = 0, skipped = 0, merged = 0, dropped = 0;
  for (std::size_t k = 0; k < o.inputs.size(); ++k) {
    const Input& in = o.inputs[k];
    // `compression` and `reached` may be shorter than `inputs`, and a missing entry reads as none
    // and not reached. `damage` is indexed unchecked, so it needs an entry for each input.
    const std::string_view compression =
        k < o.compression.size() ? std::string_view(o.compression[k]) : std::string_view();
    const bool reached = k < o.reached.size() && o.reached[k] != 0;
    inputs.push_back(input_json(a, in, o.damage[k], compression, reached, k));
    read += in.nrr;
    skipped += in.ns;
    merged += in.nr;
    dropped += in.nd;
  }
  // ordered_json keeps the keys in the order written here. The number of inputs comes from `o`,
  // since the array has been moved from by then.
  const Json summary = {
      {"format_version", kJsonFormatVersion},
      {"program", kProgram},
      {"exit_status", o.status},
      {"end", o.end},
      {"allow_damaged", a.allow_damaged},
      {"allow_empty", a.allow_empty},
      {"output", a.output},
      {"dropped_file", a.has_dropped ? Json(a.dropped) : Json(nullptr)},
      {"inputs", std::move(inputs)},
      {"totals",
       {{"inputs", o.inputs.size()},
        {"pairs_read", read},
        {"skipped", skipped},
        {"merged", merged},
        {"dropped", dropped}}},
  };
  return json_text(summary);
}

// Gives the reason why standard output cannot take the summary, or an empty string when there is
// no conflict. The merged data is tested first, so it is the one named if the listing would be
// there too.
std::string summary_stdout_problem(const ChainArgs& a) {
  if (!a.has_summary || a.summary != "-") return {};
  if (a.output == "-") return "--summary - needs standard output, which carries the merged data (-o -)";
  if (!a.has_listing) {
    return "--summary - needs standard output, which carries the listing (name a listing file "
           "with -l)";
  }
  return {};
}

void ChainSummary::open(const ChainArgs& a) {
  if (!a.has_summary) return;
  // Only the address is kept, so `a` must outlive this object: prepare() and write() read it
  // again.
  args_ = &a;
  name_ = a.summary;
  if (name_ == "-") return;
  // The summary must not land on a file the run reads or writes.
  unit_declare_role(kChainSummaryUnit, UnitRole::writes);
  unit_show_as(kChainSummaryUnit, shown_file(name_, true) + " (the summary)");
  unit_check_binding(kChainSummaryUnit, name_, UnitForm::formatted, UnitPosition::at_start,
                     handle_none);
  // The binding check cannot see the outputs under their final names, so they are compared here.
  // An output of "-" is left out, as it names no file, and the first match is the one reported.
  const char* same = a.output != "-" && same_file(name_, a.output)    ? "the output"
                     : a.has_dropped && same_file(name_, a.dropped)   ? "the file of dropped pairs"
                     : a.has_listing && same_file(name_, a.listing)   ? "the listing"
                                                                      : nullptr;
  if (same != nullptr) {
    unit_set_report_note(kChainSummaryUnit, std::string("it is the same file as ") + same);
    unit_refuse(kChainSummaryUnit, name_, kErrInUse);
  }
  // file_ keeps its empty path here and for "-", which is how the later steps know to write in
  // place.
  if (written_in_place(name_)) return;
  // Putting a new file in an old one's place takes rights on the folder, not on the old file, so a
  // write-protected summary has to be looked for. AT_EACCESS asks for the effective user, as an
  // open would.
  if (struct stat st {}; ::stat(name_.c_str(), &st) == 0 &&
                         ::faccessat(AT_FDCWD, name_.c_str(), W_OK, AT_EACCESS) != 0) {
    unit_refuse(kChainSummaryUnit, name_, kErrReadOnly);
  }
  if (!file_.create(name_, kProgram)) {
    unit_refuse(kChainSummaryUnit, name_, open_error_number(file_.error_number()));
  }
}

bool ChainSummary::prepare(const ChainOutcome& o) {
  if (args_ == nullptr) return true;
  text_ = chain_summary_json(*args_, o);
  if (file_.path().empty()) return true;  // written in place by commit()
  // O_TRUNC lets a second call with a shorter text leave no tail of the first.
  if (const int err = write_whole(file_.path(), O_TRUNC, text_); err != 0) {
    return failed(std::strerror(err));
  }
  return true;
}

// Always returns false, so that a caller can report and give up in one statement.
bool ChainSummary::failed(const std::string& cause) {
  report(kProgram, {shown_file(name_, true) + " (the summary)", "cannot write it", cause,
                    "check that its folder may be written and its disk is not full"});
  return false;
}

bool ChainSummary::write_in_place() {
  // A new file already holds the text from prepare(), so only the other destinations are left.
  // prepare() must have run, or text_ is still empty.
  if (args_ == nullptr || !file_.path().empty()) return true;
  if (name_ == "-") {
    if (!write_bytes(1, text_.data(), text_.size())) return failed(std::strerror(errno));
    return true;
  }
  if (const int err = write_whole(name_, 0, text_); err != 0) return failed(std::strerror(err));
  return true;
}

bool ChainSummary::write(const ChainOutcome& o) {
  // The text must be built before it can go out in place, and a failure in either step returns
  // before the commit.
  if (!prepare(o) || !write_in_place()) return false;
  ReplacedFile* file = new_file();
  if (file == nullptr) return true;
  // A set of one file, for a summary that is committed on its own. args_ is not null here, as only
  // open() makes a new file, after setting it.
  CommitSet set;
  set.add(*file, shown_file(name_, true) + " (the summary)");
  if (set.commit(args_->sync)) return true;
  report(kProgram, set.failure());
  return false;
}

}  // namespace twine
