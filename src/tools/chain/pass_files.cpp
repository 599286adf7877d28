#include "tools/chain/pass_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "tools/chain/input_memory.h"
#include "tools/common/commit/replaced_file.h"
#include "tools/common/pairs/input_unit.h"
#include "unitio/outcome.h"
#include "unitio/units.h"

namespace twine {
namespace {

// The identity of a regular file, to compare with the files a run writes.
struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator<(const FileId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

// Refuses, with error 48 for `unit`, a file the run writes that is one of
// the regular files it reads.
void refuse_if_read(std::int32_t unit, const std::string& name, const std::vector<FileId>& read) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (std::binary_search(read.begin(), read.end(), FileId{st.st_dev, st.st_ino})) {
    unit_set_report_note(unit, "it is the same file as an input, which the run reads");
    unit_refuse(unit, name, kErrInUse);
  }
}

// The unit that measures the inputs, one after another, with a small
// read-ahead of its own: the inputs' own units keep none until their pass.
constexpr std::int32_t kMeasureUnit = 9;
constexpr std::size_t kMeasureReadAhead = std::size_t{16} << 10;

// input_memory() of the regular file `name`, read through the measuring unit.
std::uint64_t measured_memory(const std::string& name) {
  static const bool ready = [] {
    const std::int32_t units[] = {kMeasureUnit};
    units_set_read_ahead(units, kMeasureReadAhead);
    read_as_the_file_shows(kMeasureUnit);
    return true;
  }();
  (void)ready;
  if (unit_open(kMeasureUnit, name, UnitForm::unformatted, UnitStatus::must_exist,
                UnitPosition::at_start, take_errors) != kDone) {
    return 0;
  }
  const std::uint64_t memory = input_memory(kMeasureUnit);
  unit_close(kMeasureUnit, take_errors);
  return memory;
}

}  // namespace

std::uint64_t descriptors_beside_inputs(const ChainArgs& a) {
  // A file replaced at success takes two; one written in place, one; the
  // standard streams, none of their own.
  const auto output = [](const std::string& name) -> std::uint64_t {
    if (name == "-") return 0;
    return written_in_place(name) ? 1 : 2;
  };
  std::uint64_t n = output(a.output) + 2;
  if (a.has_dropped) n += output(a.dropped);
  if (a.has_summary) n += output(a.summary);
  if (a.has_listing) n += 1;
  return n;
}

std::vector<PassGroup> pass_groups(std::size_t n, std::size_t width) {
  std::vector<PassGroup> groups;
  std::size_t end = std::min(n, width);
  groups.push_back({0, end});
  while (end < n) {
    const std::size_t first = end;
    end = std::min(n, first + width - 1);
    groups.push_back({first, end});
  }
  return groups;
}

std::size_t pass_width(std::uint64_t limit, std::uint64_t others) {
  if (limit < others + kPassFiles + kMinPassWidth) return 0;
  return static_cast<std::size_t>(limit - others - kPassFiles);
}

std::vector<PassGroup> pass_groups_within(std::span<const std::uint64_t> costs,
                                          std::size_t width, std::uint64_t budget) {
  const std::size_t n = costs.size();
  std::vector<PassGroup> groups;
  for (std::size_t first = 0; first < n;) {
    // From the second pass on, the temporary file takes a place.
    const std::size_t room = groups.empty() ? width : width - 1;
    std::size_t end = first;
    std::uint64_t held = 0;
    // An input that costs nothing (a plain one) joins a pass whatever its
    // first input took.
    while (end < n && end - first < room &&
           (end == first || costs[end] == 0 || held + costs[end] <= budget)) {
      held += costs[end];
      ++end;
    }
    groups.push_back({first, end});
    first = end;
  }
  return groups;
}

std::vector<std::uint64_t> check_inputs_for_passes(const ChainArgs& a) {
  std::vector<FileId> read;
  std::vector<std::uint64_t> costs;
  for (std::size_t k = 0; k < a.inputs.size(); ++k) {
    const std::int32_t unit = chain_input_unit(k);
    unit_declare_role(unit, UnitRole::reads);
    unit_show_as(unit, chain_input_shown(a, k));
    struct stat st {};
    bool known = false;
    if (a.inputs[k] == "-") {
      unit_attach(unit, 0, UnitForm::unformatted, handle_none);
      known = ::fstat(0, &st) == 0;
    } else {
      unit_open(unit, a.inputs[k], UnitForm::unformatted, UnitStatus::must_exist,
                UnitPosition::at_start, handle_none);
      // A named pipe is opened only at its first read: checked now.
      unit_check_open(unit, handle_none);
      known = ::stat(a.inputs[k].c_str(), &st) == 0;
    }
    if (known && S_ISREG(st.st_mode)) read.push_back({st.st_dev, st.st_ino});
    unit_close(unit, handle_none);
    costs.push_back(known && S_ISREG(st.st_mode) ? measured_memory(a.inputs[k]) : 0);
  }
  std::sort(read.begin(), read.end());
  read.erase(std::unique(read.begin(), read.end()), read.end());
  if (a.output != "-") refuse_if_read(kChainOutputUnit, a.output, read);
  if (a.has_listing) refuse_if_read(kChainListingUnit, a.listing, read);
  if (a.has_dropped) refuse_if_read(kChainDroppedUnit, a.dropped, read);
  return costs;
}

void open_first_pass(const ChainArgs& a, std::size_t inputs, ChainFiles& files) {
  ChainArgs first = a;
  first.inputs.resize(inputs);
  if (first.input_origins.size() > inputs) first.input_origins.resize(inputs);
  files.open(first);
}

}  // namespace twine
