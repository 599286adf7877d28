#include "tools/common/pairs/pair_scan.h"

#include "records/convert.h"
#include "records/label.h"
#include "records/words.h"
#include "unitio/framing.h"
#include "unitio/stream_filter.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr const char* kFieldNames[kLabelWords] = {"kind", "step", "name", "level",
                                                  "dim1", "dim2", "aux",  "npack"};

// The size of a record of `data` bytes (its pieces' data together).
std::string record_size(std::int64_t data) {
  if (data % 4 != 0) return std::to_string(data) + " bytes";
  return std::to_string(data / 4) + (data == 4 ? " word" : " words");
}

Scan damaged(Scan s, std::string what, DamageKind kind = DamageKind::read_error) {
  s.status = ScanStatus::damaged;
  s.damage = std::move(what);
  s.kind = kind;
  return s;
}

// Whether a record that unit_take_record took with `outcome` (kDone, or
// kErrShortRecord) is as the writer makes it: exactly n words, in one
// piece, its two length fields alike. Otherwise `s` is made its damage;
// `what` names the record ("label", "data"). A longer record gives its
// first words to a reader all the same, and one in pieces its words: twine
// reads both, but would not write either back byte for byte. A shorter one
// twine cannot read, also where it is passed over unstored (the outcome is
// then kDone: no words were asked for).
bool as_written(const RecordFrame& frame, Outcome outcome, std::int32_t n, const char* what,
                Scan& s) {
  const std::int64_t bytes = 4 * static_cast<std::int64_t>(n);
  const std::int64_t pieces = (frame.taken - frame.bytes) / 8;
  // The usual record, checked before any text of a report is made.
  if (outcome == kDone && frame.bytes == bytes && pieces <= 1 && frame.lengths_agree) return true;
  const std::string record = std::string(what) + " record of " + record_size(frame.bytes);
  if (outcome != kDone || frame.bytes != bytes) {
    s = damaged(s, record + " where " + std::to_string(n) + (n == 1 ? " word belongs" : " words belong"),
                frame.bytes < bytes ? DamageKind::read_error : DamageKind::not_as_written);
    return false;
  }
  if (pieces > 1) {
    s = damaged(s, record + " in " + std::to_string(pieces) + " pieces, which twine writes as one",
                DamageKind::not_as_written);
    return false;
  }
  if (!frame.lengths_agree) {
    s = damaged(s, record + " whose trailing length field says " + std::to_string(frame.trail) +
                       " bytes",
                DamageKind::not_as_written);
    return false;
  }
  return true;
}

// Reads one record of n words, the whole of which must be exactly n words.
// `what` names the record in a damage report.
bool read_exact(std::int32_t unit, std::int32_t* words, std::int32_t n, const char* what,
                Scan& s, bool& at_end) {
  RecordFrame frame;
  const Outcome outcome = unit_take_record(unit, words, n, frame, take_errors | take_end);
  at_end = outcome == kEndOfFile;
  if (at_end) return false;
  // A read the system failed, or a pipe that could not be opened at this
  // first read, is an error of the file, not damage in it.
  if (outcome > 0 && unit_error_cause(unit) != Cause::other) {
    s.status = ScanStatus::failed;
    s.error = outcome;
    return false;
  }
  if (outcome == kDone || outcome == kErrShortRecord) return as_written(frame, outcome, n, what, s);
  s = damaged(s, std::string("the file ends inside the ") + what +
                     " record, or the record cannot be read");
  return false;
}

// The first label field whose file words differ from what the writer makes
// of the label, described; empty when the label record is as written.
std::string label_form_problem(const std::int32_t* file, const std::int32_t* label,
                               std::int32_t machine) {
  if (label_as_written(file, machine)) return {};
  std::int32_t written[kMaxFileLabel];
  label_to_file(label, machine, written);
  for (int w = 0; w < kLabelWords * machine; ++w) {
    if (file[w] == written[w]) continue;
    const int field = w / machine;
    if (field == kKind || field == kName) {
      return std::string("characters 5 to 8 of the ") + kFieldNames[field] + " are not blanks";
    }
    return std::string("the ") + kFieldNames[field] + " does not fit 32 bits (high half " +
           std::to_string(file[w]) + ")";
  }
  return {};
}

}  // namespace

std::string_view damage_kind_name(DamageKind kind) {
  switch (kind) {
    case DamageKind::read_error: return "read_error";
    case DamageKind::unexpected_end_of_file: return "unexpected_end_of_file";
    case DamageKind::buffer_too_small: return "buffer_too_small";
    case DamageKind::bad_packing_density: return "bad_packing_density";
    case DamageKind::not_as_written: return "not_as_written";
  }
  return "read_error";
}

namespace {

Scan read_label(std::int32_t unit, std::int32_t* buf, std::int32_t capacity) {
  ensure_machtyp();
  const std::int32_t machine = machtyp.machine;

  Scan s;
  s.offset = unit_position(unit);
  std::int32_t file_label[kMaxFileLabel];
  bool at_end = false;
  if (!read_exact(unit, file_label, kLabelWords * machine, "label", s, at_end)) return s;

  label_from_file(file_label, machine, buf);
  s.has_label = true;
  if (std::string problem = label_form_problem(file_label, buf, machine); !problem.empty()) {
    return damaged(s, problem, DamageKind::not_as_written);
  }

  const DataWords data = label_data_words(buf, machtyp, capacity - kLabelWords);
  switch (data.fault) {
    case DataWordsFault::none: break;
    case DataWordsFault::bad_packing:
      return damaged(s, "packing density " + std::to_string(buf[kNpack]) + " outside -32..32",
                     DamageKind::bad_packing_density);
    case DataWordsFault::negative:
      return damaged(s, "the label implies a data record of " + std::to_string(data.count) +
                            " words");
    case DataWordsFault::over_room:
      return damaged(s,
                     "the label implies " + std::to_string(data.count) +
                         " data words, more than the " + std::to_string(capacity - kLabelWords) +
                         " that twine can hold",
                     DamageKind::buffer_too_small);
  }
  s.status = ScanStatus::label;
  s.len = kLabelWords + static_cast<std::int32_t>(data.count);
  return s;
}

void read_data(std::int32_t unit, std::int32_t* buf, Scan& s) {
  const std::int32_t n = s.len - kLabelWords;
  RecordFrame frame;
  const Outcome outcome = unit_take_record(unit, buf == nullptr ? nullptr : buf + kLabelWords, n,
                                           frame, take_errors | take_end);
  if (outcome == kEndOfFile) {
    s = damaged(s, "the file ends after the label", DamageKind::unexpected_end_of_file);
    return;
  }
  // A read the system failed, or a pipe that could not be opened at this
  // first read, is an error of the file, not damage in it.
  if (outcome > 0 && unit_error_cause(unit) != Cause::other) {
    s.status = ScanStatus::failed;
    s.error = outcome;
    return;
  }
  if (outcome != kDone && outcome != kErrShortRecord) {
    s = damaged(s, "the file ends inside the data record, or the record cannot be read");
    return;
  }
  if (!as_written(frame, outcome, n, "data", s)) return;
  if (buf != nullptr && data_form_differs(buf, n)) flip_data_form(buf, buf + kLabelWords, n);
  s.status = ScanStatus::pair;
}

// Damage that a compressed file's decoder found in its stream is named
// with the library's reason.
void name_stream_damage(std::int32_t unit, Scan& s) {
  if (s.status != ScanStatus::damaged) return;
  // The stream, not the records, stopped the read: its reason replaces theirs.
  if (const std::string why = unit_stream_damage(unit); !why.empty()) {
    s.damage = "the decompression stops there (" + why + ")";
  }
}

}  // namespace

Scan scan_label(std::int32_t unit, std::int32_t* buf, std::int32_t capacity) {
  Scan s = read_label(unit, buf, capacity);
  name_stream_damage(unit, s);
  return s;
}

void scan_data(std::int32_t unit, std::int32_t* buf, Scan& s) {
  read_data(unit, buf, s);
  name_stream_damage(unit, s);
}

Scan scan_pair(std::int32_t unit, std::int32_t* buf, std::int32_t capacity) {
  Scan s = scan_label(unit, buf, capacity);
  if (s.status == ScanStatus::label) scan_data(unit, buf, s);
  return s;
}

}  // namespace twine
