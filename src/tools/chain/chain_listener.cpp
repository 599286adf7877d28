#include "tools/chain/chain_listener.h"

#include <cstdlib>
#include <string>

#include "records/label.h"
#include "records/reader.h"
#include "records/wrap32.h"
#include "records/writer.h"
#include "tools/chain/chain_files.h"
#include "tools/chain/chain_listing.h"
#include "tools/common/pairs/byte_order_hint.h"
#include "tools/common/report/exit_status.h"
#include "tools/common/report/message.h"
#include "tools/common/report/tool_output.h"
#include "unitio/banner.h"
#include "unitio/gather.h"
#include "unitio/lines.h"
#include "unitio/stream_filter.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr std::string_view kProgram = "twine-chain";

// The END banner of a run stopped by a damaged input: stars, and the
// status negated as its code.
constexpr std::int32_t kDamagedBannerCode = -kExitDamaged;


// The listener the reader's note reaches: a plain function cannot carry it.
ChainToolListener* noted = nullptr;

// The reader's note of a bad label: the listener ends the run.
void note_bad_label(std::int32_t unit, const std::int32_t* label) {
  if (noted != nullptr) noted->bad_label(unit, label);
}

// The input (from 0) that `unit` reads.
std::size_t index_of(std::int32_t unit) {
  return static_cast<std::size_t>(unit - chain_input_unit(0));
}

}  // namespace

ChainToolListener::ChainToolListener(const ChainArgs& a, std::span<const Input> inputs,
                                     ChainSummary& summary)
    : a_(a),
      inputs_(inputs),
      summary_(summary),
      tally_(a.selection),
      damage_(inputs.size()),
      compression_(inputs.size()),
      reached_(inputs.size(), 0) {
  noted = this;
  set_bad_label_note(note_bad_label);
}

ChainToolListener::~ChainToolListener() {
  set_bad_label_note(nullptr);
  noted = nullptr;
}

void ChainToolListener::read(const Input& in, ReadNext what) {
  const std::size_t k = index_of(in.unit);
  const auto number = static_cast<std::int32_t>(k + 1);
  note_compression(k, unit_read_filter_method(in.unit));
  if (what == ReadNext::pair) {
    // The first label is that of the first pair the input gives the merge:
    // with a selection, the first pair selected.
    if (wrap_sub(in.nrr, in.ns) == 1) {
      unit_write_line(kChainListingUnit, chain_first_label_line(in.buf, number));
      if (!compression_[k].empty()) {
        unit_write_line(kChainListingUnit,
                        chain_compression_line(number, compression_[k], a_.inputs[k]));
      }
      if (unit_order_found_in_file(in.unit)) {
        unit_write_line(kChainListingUnit,
                        chain_byte_order_line(number, unit_stores_big_endian(in.unit),
                                              a_.inputs[k]));
      }
    }
    return;
  }
  if (what != ReadNext::damaged) return;

  InputDamage& d = damage_[k];
  const ReadTrouble trouble = replayed_ ? replayed_trouble_ : last_read_trouble();
  const std::int64_t byte = replayed_ ? replayed_byte_ : last_pair_start();
  d = {trouble, wrap_add(in.nrr, 1), byte, 0,
       replayed_ ? replayed_stream_ : unit_stream_damage(in.unit)};
  replayed_ = false;
  const std::string hint = byte_order_hint(in.unit);
  unit_write_line(kChainListingUnit, chain_warning_line(number, a_.inputs[k], hint));
  const std::string message = damage_message(chain_input_shown(a_, k), d, hint);
  if (a_.allow_damaged) {
    tool_error(kProgram, message + "; that input ends there (--allow-damaged)");
    return;
  }
  tool_error(kProgram, message + "; repair or leave out that input, or give --allow-damaged "
                                 "to merge it up to that pair");
  stop_damaged();
}

void ChainToolListener::replay_damage_place(std::int64_t byte, ReadTrouble trouble,
                                            std::string stream) {
  replayed_stream_ = std::move(stream);
  replayed_byte_ = byte;
  replayed_ = true;
  replayed_trouble_ = trouble;
}

void ChainToolListener::dropped(const Input& in) {
  if (!a_.has_dropped) return;
  std::int32_t k = 0;
  fbufout_gathered(kChainDroppedUnit, in.buf, in.len, k);
  if (k == kWriteFailed) unit_fatal(kChainDroppedUnit, unit_last_error(kChainDroppedUnit));
}

void ChainToolListener::end_of_inputs() {
  const std::string unchanged =
      shown_file(a_.output, true) + " and every other output left as they were";
  if (!tally_.report(kProgram, a_.allow_empty, unchanged)) {
    stop_nothing_selected();
  }
}

void ChainToolListener::stop_nothing_selected() {
  units_flush_gathered();
  unit_write_line(kChainListingUnit, chain_counts_lines(a_.inputs, inputs_, true));
  unit_write_line(kChainListingUnit, banner_line("TWINE-CH", -kExitNothingSelected));
  summary_.write(outcome(kExitNothingSelected, "nothing_selected"));
  units_close_all();
  std::exit(kExitNothingSelected);
}

void ChainToolListener::stop_damaged() {
  // An output written in place keeps the pairs merged before the damage;
  // the new files of the others are removed at the exit.
  units_flush_gathered();
  unit_write_line(kChainListingUnit, banner_line("TWINE-CH", kDamagedBannerCode));
  summary_.write(outcome(kExitDamaged, "damaged_input"));
  units_close_all();
  std::exit(kExitDamaged);
}

void ChainToolListener::bad_label(std::int32_t unit, const std::int32_t* label) {
  const std::size_t k = index_of(unit);
  if (k >= inputs_.size()) bad_label_stop(label);
  const auto number = static_cast<std::int32_t>(k + 1);
  std::int32_t read = inputs_[k].nrr;
  for (const Input& in : reading_) {
    if (in.unit == unit) read = in.nrr;
  }
  InputDamage& d = damage_[k];
  d = {ReadTrouble::bad_packing, wrap_add(read, 1), last_pair_start(), label[kNpack], {}};
  // The pairs merged before this label reach their file before it is listed.
  units_flush_gathered();
  unit_write_line(kChainListingUnit, bad_label_line(label));
  unit_write_line(kChainListingUnit, chain_warning_line(number, a_.inputs[k]));
  tool_error(kProgram, damage_message(chain_input_shown(a_, k), d, {}) +
                           "; repair or leave out that input");
  summary_.write(outcome(kExitBadLabel, "bad_packing_density"));
  xit("LBLCHK", -1);
}

}  // namespace twine
