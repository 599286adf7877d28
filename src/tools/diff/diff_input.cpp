/*
 * Reads one file pair by pair into the caller's buffer and remembers where reading stands and what
 * went wrong. After open(), next() tries to take the pair in place, falls back to scanning the
 * label and then the data, and loops until it has a pair the selection takes. Damage, a failed
 * read or the end sets ended_, which holds until rewind() clears it. read_again() goes back to one
 * known place and leaves the counts and the order check as they were.
 */
#include "tools/diff/diff_input.h"

#include "merge/input.h"
#include "records/label.h"
#include "records/reader_in_place.h"
#include "tools/common/pairs/byte_order_hint.h"
#include "unitio/stream_filter.h"
#include "unitio/units.h"

namespace twine {

DiffInput::DiffInput(std::int32_t unit, std::string file, std::int32_t* buffer)
    : unit_(unit), file_(std::move(file)), buf_(buffer) {}

std::string place_text(const PairPlace& at) {
  return "pair " + std::to_string(at.pair) + " at byte " + std::to_string(at.byte);
}

std::string DiffInput::shown() const { return shown_file(file_, false); }

bool DiffInput::open() {
  // The name "-" is swapped only for the open, so file_ keeps what the user gave for the messages.
  const std::string path = file_ == "-" ? "/dev/stdin" : file_;
  unit_declare_role(unit_, UnitRole::reads);
  const Outcome outcome = unit_open(unit_, path, UnitForm::unformatted, UnitStatus::must_exist,
                                    UnitPosition::at_start, take_errors);
  if (outcome != kDone) {
    fail(outcome);
    return false;
  }
  opened_ = true;
  rewindable_ = unit_on_regular_file(unit_);
  return true;
}

ReadState DiffInput::fail(Outcome error) {
  failure_ = FileFailure{};
  failure_->error = error;
  failure_->sys_errno = unit_last_errno(unit_);
  ended_ = true;
  return ReadState::failed;
}

bool DiffInput::next_in_place(Scan& s) {
  const PairBuffers to{buf_, kBufferWords};
  InPlacePair pair;
  if (!in_place_ || !take_as_written(unit_, to, pair)) return false;
  std::int32_t k = 0;
  std::int32_t* at = nullptr;
  PairBytes canonical;
  store_in_place(pair, to, k, s.len, at, canonical);
  bytes_ = {pair.at, pair.size};
  s.status = ScanStatus::pair;
  s.offset = pair.byte;
  return true;
}

ReadState DiffInput::next(SelectionTally& tally) {
  while (!ended_) {
    Scan s;
    bool taken = false;
    // Without a selection there is nothing to note of a label.
    if (next_in_place(s)) {
      taken = tally.selection().takes_all() ? (tally.count_taken(), true) : tally.takes(buf_);
    } else {
      // A scanned pair has no file bytes to show. Keeping the earlier view would let the bytes of
      // an old pair pass as those of the pair now in the buffer.
      bytes_ = {};
      s = scan_label(unit_, buf_, kBufferWords);
      taken = s.status == ScanStatus::label &&
              (tally.selection().takes_all() ? (tally.count_taken(), true) : tally.takes(buf_));
      // The data must be read past even when the pair is not taken, so that the unit stands at the
      // next label; the null buffer says to keep none of it.
      if (s.status == ScanStatus::label) scan_data(unit_, taken ? buf_ : nullptr, s);
    }
    switch (s.status) {
      case ScanStatus::end: ended_ = true; return ReadState::end;
      case ScanStatus::failed: return fail(s.error);
      case ScanStatus::damaged: {
        std::string hint = byte_order_hint(unit_);
        // The damaged pair is not counted yet: after 4 whole pairs, taken or skipped, the place
        // says pair 5.
        damage_ = DiffDamage{s.kind, {pairs_read_ + 1, s.offset}, s.damage, hint};
        ended_ = true;
        return ReadState::damaged;
      }
      case ScanStatus::label:
      case ScanStatus::pair: break;
    }
    ++pairs_read_;
    if (!taken) {
      ++skipped_;
      continue;
    }
    place_ = {pairs_read_, s.offset};
    words_ = s.len - kLabelWords;
    // The full check runs only when next_level() does not accept the label, and no check runs
    // after the first problem, which is the one kept.
    if (!order_problem_ && !order_.next_level(buf_)) {
      if (std::string problem = order_.next(buf_); !problem.empty()) {
        order_problem_ = OrderProblem{place_, std::move(problem)};
      }
    }
    return ReadState::pair;
  }
  return ReadState::end;
}

bool DiffInput::rewind() {
  if (const Outcome outcome = unit_rewind(unit_, take_errors); outcome != kDone) {
    fail(outcome);
    return false;
  }
  ended_ = false;
  bytes_ = {};
  pairs_read_ = 0;
  skipped_ = 0;
  order_ = OrderCheck{};
  order_problem_.reset();
  damage_.reset();
  return true;
}

bool DiffInput::read_again(const PairPlace& at) {
  if (const Outcome outcome = unit_seek(unit_, at.byte, take_errors); outcome != kDone) {
    fail(outcome);
    return false;
  }
  const Scan s = scan_pair(unit_, buf_, kBufferWords);
  if (s.status == ScanStatus::failed) {
    fail(s.error);
    return false;
  }
  if (s.status != ScanStatus::pair) {
    // It was whole when the file was first read: the file has changed.
    failure_ = FileFailure{};
    failure_->error = kErrRead;
    failure_->note = "the file changed while it was compared";
    return false;
  }
  place_ = at;
  words_ = s.len - kLabelWords;
  bytes_ = {};
  return true;
}

bool DiffInput::big_endian() const { return unit_stores_big_endian(unit_); }

std::string_view DiffInput::compression() const { return unit_read_filter_method(unit_); }

Message DiffInput::failure_message() const {
  return failure_ ? file_error_message(shown(), *failure_) : Message{};
}

}  // namespace twine
