// The events of a merge in passes as one pass tells them: those of the
// inputs read now, kept in the log of this pass's temporary file, and those
// of an earlier pass, read back from its log in step with its file.
#include <string>

#include "records/label.h"
#include "records/reader.h"
#include "records/wrap32.h"
#include "tools/chain/pass_run.h"
#include "unitio/lines.h"
#include "unitio/outcome.h"
#include "unitio/stream_filter.h"
#include "unitio/units.h"

namespace twine::passes {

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
  if (kind == PassEvent::damaged) {
    head.trouble = static_cast<std::int32_t>(last_read_trouble());
    head.byte = last_pair_start();
    const std::string stream = unit_stream_damage(in.unit);
    head.stream = static_cast<std::int32_t>(stream.size());
    warnings_ += stream;
  }
  head.text = static_cast<std::int32_t>(warnings_.size());
  log_out_.put(head, in.buf, warnings_);
  warnings_.clear();
}

void Passes::read(const Input& in, ReadNext what) {
  if (&in == temp_input_) {
    temp_read(what);
    return;
  }
  const auto k = static_cast<std::size_t>(origin_of_unit(in.unit) - 1);
  tool_.note_compression(k, unit_read_filter_method(in.unit));
  counts_[k].nrr = in.nrr;
  counts_[k].ns = in.ns;
  if (final_) {
    tool_.read(in, what);
    return;
  }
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
  std::string_view lines = text;
  if (head.kind == PassEvent::damaged) {
    const auto stream = static_cast<std::size_t>(head.stream);
    lines.remove_suffix(stream);
    tool_.replay_damage_place(head.byte, static_cast<ReadTrouble>(head.trouble),
                              std::string(text.substr(text.size() - stream)));
  }
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t end = lines.find('\n', at);
    unit_write_line(kChainListingUnit, lines.substr(at, end - at));
    at = end + 1;
  }
  const ReadNext what = head.kind == PassEvent::first_pair ? ReadNext::pair
                        : head.kind == PassEvent::damaged  ? ReadNext::damaged
                                                           : ReadNext::ended;
  tool_.read(in, what);
}

}  // namespace twine::passes
