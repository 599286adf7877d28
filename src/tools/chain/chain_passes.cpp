#include "tools/chain/chain_passes.h"

#include "tools/chain/pass_files.h"
#include "tools/chain/pass_run.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "merge/chain_tree.h"
#include "records/label.h"
#include "records/reader.h"
#include "records/wrap32.h"
#include "tools/chain/chain_progress.h"
#include "tools/chain/chain_selection.h"
#include "tools/common/pairs/input_unit.h"
#include "tools/common/pairs/byte_order_hint.h"
#include "tools/common/text/text_form.h"
#include "tools/chain/pass_log.h"
#include "tools/common/commit/replaced_file.h"
#include "tools/common/report/exit_status.h"
#include "tools/common/report/message.h"
#include "tools/common/report/tool_output.h"
#include "unitio/gather.h"
#include "unitio/lines.h"
#include "unitio/outcome.h"
#include "unitio/sysio.h"
#include "unitio/units.h"

namespace twine {
namespace passes {

void fail(std::string_view message, int status) {
  tool_error(kProgram, message);
  units_close_all();
  std::exit(status);
}

void Temporary::create(const std::string& destination) {
  const bool made = destination.empty()
                        ? data.create_scratch(kProgram, "pass") && log.create_scratch(kProgram, "log")
                        : data.create(destination, kProgram, "pass") &&
                              log.create(destination, kProgram, "log");
  if (!made) {
    const ReplacedFile& failed = data.path().empty() ? data : log;
    report(kProgram, {printable(failed.folder()), "cannot make a temporary file of the merge in "
                      "passes there", std::strerror(failed.error_number()),
                      "make room there, or give fewer inputs"});
    units_close_all();
    std::exit(file_error_status(open_error_number(failed.error_number())));
  }
}

Passes::Passes(const ChainArgs& a, const std::vector<PassGroup>& groups, RecordBuffers& buffers,
               ChainToolListener& listen, std::vector<Input>& counts)
    : ChainListener(true), a_(a), groups_(groups), buffers_(buffers), tool_(listen),
      counts_(counts),
      replay_(kBufferWords) {
  temps_[0].unit = kTempUnits[0];
  temps_[1].unit = kTempUnits[1];
  // A temporary file goes where the output's new file goes; beside an
  // output written in place (a device, a pipe) or standard output there
  // is no folder to use but $TMPDIR.
  // (An absolute name, so that reports name them by their full path.)
  if (a.output != "-" && !written_in_place(a.output)) {
    std::error_code ec;
    destination_ = std::filesystem::absolute(a.output, ec).string();
    if (ec) destination_ = a.output;
  }
}

// Binds the inputs first..end of a pass after the first: the temporary file
// the pass before wrote, through the unit that wrote it, and the inputs of
// the command line, each given the read-ahead buffer that the input in its
// place had.
void Passes::bind_pass(std::size_t first, std::size_t end, std::vector<std::int32_t>& units) {
  units.push_back(read_from().unit);
  for (std::size_t k = first; k < end; ++k) units.push_back(chain_input_unit(k));
  for (std::size_t place = 0; place < units.size() && place < units_.size(); ++place) {
    unit_hand_read_ahead(units_[place], units[place]);
  }
  unit_declare_role(read_from().unit, UnitRole::reads);
  unit_open(read_from().unit, read_from().data.path(), UnitForm::unformatted,
            UnitStatus::must_exist, UnitPosition::at_start, handle_none);
  log_in_.open(read_from().log.path(), read_from().unit);
  for (std::size_t k = first; k < end; ++k) {
    const std::int32_t unit = chain_input_unit(k);
    if (a_.inputs[k] == "-") {
      unit_attach(unit, 0, UnitForm::unformatted, handle_none);
    } else {
      unit_open(unit, a_.inputs[k], UnitForm::unformatted, UnitStatus::must_exist,
                UnitPosition::at_start, handle_none);
    }
  }
}

// One pass over inputs first..end (and, after the first pass, the
// temporary file of the pass before): into the next temporary file, or the
// output in the last pass.
void Passes::pass(std::size_t first, std::size_t end, bool final_pass) {
  const bool first_pass = first == 0;
  final_ = final_pass;
  writing_ = 1 - writing_;
  std::vector<std::int32_t> units;
  if (first_pass) {
    for (std::size_t k = first; k < end; ++k) units.push_back(chain_input_unit(k));
    units_set_read_ahead(units, chain_read_ahead_share(units.size()));
  } else {
    bind_pass(first, end, units);
  }
  // Fresh buffers: an input that gives no pair must see zero keys, as in
  // one pass.
  if (!first_pass && !buffers_.allocate(units.size())) {
    fail("not enough memory for the record buffers of " + std::to_string(units.size()) +
             " inputs; give fewer inputs, or allow the run more memory",
         kExitNoMemory);
  }
  inputs_.clear();
  for (std::size_t place = 0; place < units.size(); ++place) {
    inputs_.push_back(buffers_.input(place, units[place]));
  }
  temp_input_ = first_pass ? nullptr : &inputs_.front();
  tool_.reading(inputs_);
  // The inputs of the command line are selected from and choose their byte
  // order; the temporary file holds pairs already selected, in its unit's.
  for (Input& in : inputs_) {
    if (&in == temp_input_) continue;
    in.filter = selection_filter(tool_.tally());
    read_as_the_file_shows(in.unit);
  }

  std::int32_t output = kChainOutputUnit;
  if (!final_) {
    Temporary& to = written();
    to.create(destination_);
    unit_declare_role(to.unit, UnitRole::writes);
    unit_show_as(to.unit, printable(to.data.path()) + " (a temporary file of the merge in passes)");
    unit_open(to.unit, to.data.path(), UnitForm::unformatted, UnitStatus::must_exist,
              UnitPosition::at_start, handle_none);
    unit_gather(to.unit);
    log_out_.open(to.log.path(), to.unit);
    output = to.unit;
    set_read_warning_sink(keep_warning, this);
  } else {
    set_read_warning_sink(nullptr, nullptr);
  }

  ChainProgress progress(kProgram, units, a_.progress);
  ChainTree chain(inputs_);
  while (Input* pair = chain.next(*this)) {
    gather_pair(output, *pair);
    const std::int32_t origin = pair == temp_input_ ? temp_origin_ : origin_of_unit(pair->unit);
    if (final_) {
      Input& count = counts_[static_cast<std::size_t>(origin - 1)];
      count.nr = wrap_add(count.nr, 1);
    } else {
      PassEventHead head;
      head.origin = origin;
      log_out_.put(head, nullptr, {});
    }
    progress.pair_written();
  }
  progress.finish();
  set_read_warning_sink(nullptr, nullptr);

  for (std::size_t k = first; k < end; ++k) unit_close(chain_input_unit(k), handle_none);
  if (!first_pass) {
    unit_close(read_from().unit, handle_none);
    log_in_.close();
    read_from().data.discard();
    read_from().log.discard();
  }
  if (!final_) {
    finish_output(output);
    log_out_.close();
  }
  units_ = std::move(units);
}

void Passes::run() {
  const std::size_t n = a_.inputs.size();
  for (const PassGroup& g : groups_) pass(g.first, g.end, g.end == n);
}

}  // namespace passes

void merge_in_passes(const ChainArgs& a, const std::vector<PassGroup>& groups,
                     RecordBuffers& buffers,
                     ChainToolListener& listen, std::vector<Input>& counts) {
  unit_gather(kChainOutputUnit);
  if (a.has_dropped) unit_gather(kChainDroppedUnit);
  passes::Passes passes(a, groups, buffers, listen, counts);
  passes.run();
}

}  // namespace twine
