#include "tools/chain/chain_passes.h"

#include <algorithm>
#include <cstdlib>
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
#include "tools/common/byte_order_hint.h"
#include "tools/chain/pass_log.h"
#include "tools/common/replaced_file.h"
#include "tools/common/tool_output.h"
#include "unitio/gather.h"
#include "unitio/lines.h"
#include "unitio/outcome.h"
#include "unitio/sysio.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr std::string_view kProgram = "twine-chain";

// The units of the temporary files. Each temporary file is written and
// then read through the same unit, so that any byte order ZANT_ENDIAN
// gives that unit applies to both: pass 1 writes on the first, pass 2
// reads there and writes on the second, pass 3 reads there, and so on.
constexpr std::int32_t kTempUnits[2] = {7, 8};

// The input number (from 1) an original input's unit stands for.
std::int32_t origin_of_unit(std::int32_t unit) { return unit - chain_input_unit(0) + 1; }

// Ends a run that cannot go on, after a message naming the cause; the new
// output and the temporary files are removed as the process ends.
[[noreturn]] void fail(std::string_view message, int status) {
  tool_error(kProgram, message);
  units_close_all();
  std::exit(status);
}

// A temporary file of a pass and its log, written and read through one
// unit.
struct Temporary {
  ReplacedFile data;
  ReplacedFile log;
  std::int32_t unit = 0;

  // Made beside `destination` (empty: in $TMPDIR).
  void create(const std::string& destination) {
    const bool made = destination.empty()
                          ? data.create_scratch("twine-chain-pass") &&
                                log.create_scratch("twine-chain-log")
                          : data.create(destination, "twine-chain-pass") &&
                                log.create(destination, "twine-chain-log");
    if (!made) {
      const ReplacedFile& failed = data.path().empty() ? data : log;
      fail(failed.error() + " for a merge in passes; make room there, or give fewer inputs",
           static_cast<int>(open_error_number(failed.error_number())) % 256);
    }
  }
};

// One merge in passes: the pass loop and the listener of every pass.
class Passes final : public ChainListener {
 public:
  Passes(const ChainArgs& a, std::size_t width, RecordBuffers& buffers, ChainToolListener& listen,
         std::vector<Input>& counts)
      : a_(a), width_(width), buffers_(buffers), tool_(listen), counts_(counts),
        next_byte_(a.inputs.size(), 0), replay_(kBufferWords) {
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

  void run();

  void read(const Input& in, ReadNext what) override;
  void dropped(const Input& in) override;

 private:
  void pass(std::size_t first, std::size_t end, bool final_pass);
  void bind_pass(std::size_t first, std::size_t end, std::vector<std::int32_t>& units);
  void temp_read(ReadNext what);
  void deliver(const PassEventHead& head, std::int32_t* words, const std::string& text);
  void drop_delivered(std::int32_t origin, const Input& pair);
  void log_read(const Input& in, PassEvent kind);
  Input stand_in(std::int32_t origin, std::int32_t* words) const;
  Temporary& written() { return temps_[writing_]; }
  Temporary& read_from() { return temps_[1 - writing_]; }

  static void keep_warning(std::string_view line, void* self) {
    static_cast<Passes*>(self)->warnings_.append(line).append("\n");
  }

  const ChainArgs& a_;
  std::size_t width_;
  RecordBuffers& buffers_;
  ChainToolListener& tool_;
  std::string destination_;

  // Counts of each original input: pairs read and skipped (as its reads
  // went), pairs that reached the output, pairs dropped (as the listener
  // heard of them).
  std::vector<Input>& counts_;
  // Where each original input's next pair starts, for the report of a
  // damaged pair read in an early pass.
  std::vector<std::int64_t> next_byte_;

  // The pass under way.
  bool final_ = false;
  std::vector<Input> inputs_;
  const Input* temp_input_ = nullptr;  // the temporary file read, from pass 2 on
  std::int32_t temp_origin_ = 0;       // the input its current pair came from
  Temporary temps_[2];
  int writing_ = 1;                    // the temporary this pass writes; the other is read
  PassLogWriter log_out_;
  PassLogReader log_in_;
  std::string warnings_;               // the reader's warning lines of the read under way
  std::vector<std::int32_t> units_;    // the units of the pass before, by place

  // An event read back from a log.
  PassEventHead head_;
  // Its words: room for any pair, in pages that take memory only as far
  // as the largest pair replayed fills them.
  struct ReplayBuffer {
    explicit ReplayBuffer(std::int32_t words) {
      if (!pages.allocate(static_cast<std::size_t>(words) * sizeof(std::int32_t))) {
        fail("not enough memory for the buffer of a merge in passes", kToolFailed);
      }
    }
    std::int32_t* data() const { return reinterpret_cast<std::int32_t*>(pages.data()); }
    PageBuffer pages;
  } replay_;
  std::string replay_text_;
};

Input Passes::stand_in(std::int32_t origin, std::int32_t* words) const {
  Input in(chain_input_unit(static_cast<std::size_t>(origin - 1)), words);
  const Input& count = counts_[static_cast<std::size_t>(origin - 1)];
  in.nrr = count.nrr;
  in.ns = count.ns;
  in.nr = count.nr;
  in.nd = count.nd;
  return in;
}

void Passes::log_read(const Input& in, PassEvent kind) {
  PassEventHead head;
  head.kind = kind;
  head.origin = origin_of_unit(in.unit);
  head.nrr = in.nrr;
  head.len = in.len;
  head.words = kLabelWords;
  head.text = static_cast<std::int32_t>(warnings_.size());
  if (kind == PassEvent::damaged) {
    head.trouble = static_cast<std::int32_t>(last_read_trouble());
    head.byte = next_byte_[static_cast<std::size_t>(head.origin - 1)];
  }
  log_out_.put(head, in.buf, warnings_);
  warnings_.clear();
}

void Passes::read(const Input& in, ReadNext what) {
  if (&in == temp_input_) {
    temp_read(what);
    return;
  }
  const auto k = static_cast<std::size_t>(origin_of_unit(in.unit) - 1);
  counts_[k].nrr = in.nrr;
  counts_[k].ns = in.ns;
  if (final_) {
    tool_.read(in, what);
    return;
  }
  if (what == ReadNext::pair) next_byte_[k] = unit_position(in.unit);
  if (what == ReadNext::pair && wrap_sub(in.nrr, in.ns) == 1) {
    log_read(in, PassEvent::first_pair);
  } else if (what == ReadNext::damaged) {
    log_read(in, PassEvent::damaged);
  } else if (what == ReadNext::ended) {
    log_read(in, PassEvent::ended);
  }
}

void Passes::dropped(const Input& in) {
  const bool temp = &in == temp_input_;
  const std::int32_t origin = temp ? temp_origin_ : origin_of_unit(in.unit);
  if (final_) {
    if (temp) {
      drop_delivered(origin, in);
    } else {
      // An input read in the last pass: the listener hears of it as it is.
      Input& count = counts_[static_cast<std::size_t>(origin - 1)];
      count.nd = wrap_add(count.nd, 1);
      tool_.dropped(in);
    }
    return;
  }
  PassEventHead head;
  head.kind = PassEvent::dropped;
  head.origin = origin;
  head.len = in.len;
  // The whole pair only where a file keeps the dropped pairs.
  head.words = a_.has_dropped ? in.len : kLabelWords;
  log_out_.put(head, in.buf, {});
}

void Passes::drop_delivered(std::int32_t origin, const Input& pair) {
  Input& count = counts_[static_cast<std::size_t>(origin - 1)];
  count.nd = wrap_add(count.nd, 1);
  Input in = stand_in(origin, pair.buf);
  in.len = pair.len;
  tool_.dropped(in);
}

// The events of the pass before that came ahead of this pair of its
// temporary file (or, at its end, after its last pair) happen now: in one
// pass they happened while the merges before this one made that pair.
void Passes::temp_read(ReadNext what) {
  if (what == ReadNext::damaged) {
    unit_refuse(read_from().unit, read_from().data.path(), kErrRead);
  }
  for (;;) {
    if (!log_in_.next(head_, replay_.data(), replay_text_)) {
      // A log that ends before the pair it should tell of is not this file's.
      if (what == ReadNext::pair) unit_refuse(read_from().unit, read_from().log.path(), kErrRead);
      return;
    }
    if (head_.kind == PassEvent::pair) {
      if (what != ReadNext::pair) unit_refuse(read_from().unit, read_from().log.path(), kErrRead);
      temp_origin_ = head_.origin;
      return;
    }
    if (final_) {
      deliver(head_, replay_.data(), replay_text_);
    } else {
      log_out_.put(head_, replay_.data(), replay_text_);
    }
  }
}

void Passes::deliver(const PassEventHead& head, std::int32_t* words, const std::string& text) {
  Input in = stand_in(head.origin, words);
  in.len = head.len;
  if (head.kind == PassEvent::dropped) {
    drop_delivered(head.origin, in);
    return;
  }
  in.nrr = head.nrr;
  // The first pair the input gave the merge, whatever it skipped before.
  if (head.kind == PassEvent::first_pair) in.ns = wrap_sub(head.nrr, 1);
  in.read = false;
  in.eof = head.kind != PassEvent::first_pair;
  if (head.kind == PassEvent::damaged) {
    tool_.replay_damage_place(in.unit, head.byte, static_cast<ReadTrouble>(head.trouble));
  }
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    unit_write_line(kChainListingUnit, std::string_view(text).substr(at, end - at));
    at = end + 1;
  }
  const ReadNext what = head.kind == PassEvent::first_pair ? ReadNext::pair
                        : head.kind == PassEvent::damaged  ? ReadNext::damaged
                                                           : ReadNext::ended;
  tool_.read(in, what);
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
             " inputs",
         kToolFailed);
  }
  inputs_.clear();
  for (std::size_t place = 0; place < units.size(); ++place) {
    inputs_.push_back(buffers_.input(place, units[place]));
  }
  temp_input_ = first_pass ? nullptr : &inputs_.front();
  // The inputs of the command line are selected from and choose their byte
  // order; the temporary file holds pairs already selected, in its unit's.
  for (Input& in : inputs_) {
    if (&in == temp_input_) continue;
    in.filter = selection_filter(a_.selection);
    take_byte_order_from_file(in.unit);
  }

  std::int32_t output = kChainOutputUnit;
  if (!final_) {
    Temporary& to = written();
    to.create(destination_);
    unit_declare_role(to.unit, UnitRole::writes);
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
  std::size_t first = 0;
  std::size_t end = width_;
  for (;;) {
    pass(first, end, end == n);
    if (end == n) return;
    first = end;
    end = std::min(n, first + width_ - 1);
  }
}

}  // namespace

void merge_in_passes(const ChainArgs& a, std::size_t width, RecordBuffers& buffers,
                     ChainToolListener& listen, std::vector<Input>& counts) {
  unit_gather(kChainOutputUnit);
  if (a.has_dropped) unit_gather(kChainDroppedUnit);
  Passes passes(a, width, buffers, listen, counts);
  passes.run();
}

}  // namespace twine
