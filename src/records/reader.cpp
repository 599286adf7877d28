#include "records/reader.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "records/convert.h"
#include "records/label.h"
#include "records/words.h"
#include "records/wrap32.h"
#include "unitio/framing.h"
#include "unitio/gather.h"
#include "unitio/lines.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr std::string_view kUnexpectedEnd = "WARNING: UNEXPECTED END OF FILE";
constexpr std::string_view kReadError = "WARNING: ERROR OCCURRED DURING READ";

ReadTrouble last_trouble = ReadTrouble::none;
std::int64_t last_start = 0;
BadLabelNote bad_label_note = nullptr;
ReadWarningSink warning_sink = nullptr;
void* warning_context = nullptr;

void warn(std::string_view line) {
  if (warning_sink != nullptr) {
    warning_sink(line, warning_context);
  } else {
    unit_write_line(6, line);
  }
}

// The pairs merged before the damage reach their file before the warning is
// listed: should the listing's reader have gone, the run dies on that line.
void warn(std::string_view line, ReadTrouble trouble) {
  last_trouble = trouble;
  units_settle_gathered();
  warn(line);
}


void size_warning(std::int32_t avail, std::int32_t len) {
  warn("WARNING: SPECIFIED SIZE OF BUFFER ARRAY TOO SMALL", ReadTrouble::too_large);
  warn("         SIZE SPECIFIED:" + edit_int(avail, 10) + ", SIZE REQUIRED:" + edit_int(len, 10));
}

// Reads the file label into a local array and, only when that succeeded,
// moves its fields into the caller's buffer in their in-memory form. A
// label that cannot be read leaves the buffer untouched. Returns false with
// k set when no label was accepted.
[[gnu::always_inline]] inline bool read_label(std::int32_t iu, std::int32_t* ibuf, std::int32_t lhead, std::int32_t& k) {
  std::int32_t jbuf[kMaxFileLabel];
  std::int32_t length = lhead;
  bool ok = false;
  rdbuf(iu, jbuf, length, ok);
  if (!ok) {
    // End of file where a label belongs is the normal end of an input.
    if (length == 0) {
      k = kReadEnd;
    } else {
      warn(kReadError, ReadTrouble::label);
      k = kReadFailed;
    }
    return false;
  }
  label_from_file(jbuf, machtyp.machine, ibuf);
  return true;
}

}  // namespace

ReadTrouble last_read_trouble() { return last_trouble; }

std::int64_t last_pair_start() { return last_start; }

void reader_note_pair_start(std::int64_t byte) { last_start = byte; }

void set_bad_label_note(BadLabelNote note) { bad_label_note = note; }

void set_read_warning_sink(ReadWarningSink sink, void* context) {
  warning_sink = sink;
  warning_context = context;
}

void rdbuf(std::int32_t nf, std::int32_t* ibuf, std::int32_t& length, bool& ok) {
  const Outcome outcome = unit_read_words(nf, ibuf, length > 0 ? length : 0, take_errors | take_end);
  // Only damage in the content is a read error to go on from. A file that
  // exists but could not be opened or connected (a pipe opened at this first
  // read and refused, a default file that is one the run writes) says
  // nothing about what it holds: taking it as the end of this input would
  // pass a shorter merge for a whole one, or let the run replace the very
  // file it was asked to read. Nor is a read the system failed (a disk or
  // network error): the input is not known to end there.
  if (outcome > 0 && unit_error_cause(nf) != Cause::other) unit_fatal(nf, outcome);
  ok = outcome == kDone;
  if (outcome == kEndOfFile) length = 0;
}

// Status k and len:
//   -1 / -2  pair read (room to spare / buffer exactly full), len = 8 + data words
//    0       end of file where a label was expected, len = 0
//    1       pair read but its data cut to fit imax words, len = imax
//    2       a read failed or the label cannot describe a pair; len = 0 when
//            no label was accepted, else 8 + the data words asked for
void fbuffin(std::int32_t iu, std::int32_t* ibuf, std::int32_t imax, std::int32_t& k,
             std::int32_t& len) {
  std::int32_t* at = ibuf;
  fbuffin_split(iu, PairBuffers{ibuf, imax}, k, len, at);
}

namespace {

// The label half of fbuffin_split: reads the label and works out what its
// data record will give. The label goes to the small buffer, if any, and
// moves to the record buffer when the pair turns out not to fit there. Only
// a label that was read is stored: one that cannot be read leaves both
// buffers untouched.
[[gnu::always_inline]] inline PairStart start_pair(std::int32_t iu, const PairBuffers& to) {
  ensure_machtyp();
  const std::int32_t lhead = kLabelWords * machtyp.machine;
  PairStart start;
  const bool has_small = to.small != nullptr && to.small_words >= kLabelWords;
  std::int32_t* ibuf = has_small ? to.small : to.ibuf;
  last_start = unit_position(iu);
  if (!read_label(iu, ibuf, lhead, start.k)) return start;

  const std::int64_t room = static_cast<std::int64_t>(to.imax) - kLabelWords;
  const DataWords data = label_data_words(ibuf, machtyp, room);
  if (data.fault == DataWordsFault::bad_packing) {
    if (bad_label_note != nullptr) bad_label_note(iu, ibuf);
    bad_label_stop(ibuf);
  }

  // The words the pair will take in the buffer, and the status it reads
  // with: both as for the record buffer, whichever buffer holds it.
  std::int32_t length = 0;
  if (data.fault == DataWordsFault::over_room) {
    length = wrap_sub(to.imax, kLabelWords);
  } else if (data.fault != DataWordsFault::negative) {
    length = static_cast<std::int32_t>(data.count);
  }
  if (has_small && length > to.small_words - kLabelWords) {
    std::copy_n(ibuf, kLabelWords, to.ibuf);
    ibuf = to.ibuf;
  }
  start.label = true;
  start.at = ibuf;

  // Negative dimensions, or a product that wrapped, can leave a label whose
  // record is shorter than the label itself. Such a pair cannot be written
  // back as a pair, so it is treated as damaged; its data record is passed
  // over so that the unit stands at the next label all the same.
  if (data.fault == DataWordsFault::negative) {
    start.negative = true;
    start.k = kReadFailed;
    start.len = kLabelWords;
    return start;
  }
  if (data.fault == DataWordsFault::over_room) {
    // The capacity counted as len counts a pair: the label at its file width.
    size_warning(static_cast<std::int32_t>(room + lhead), data.len);
    start.k = kReadCut;
  } else {
    start.k = data.count < room ? kReadPair : kReadFull;
  }
  start.words = length;
  start.len = wrap_add(length, kLabelWords);
  return start;
}

// The data half of fbuffin_split: one transfer straight into the buffer; a
// record longer than the words asked for is passed over after them (how a
// cut pair is dropped).
[[gnu::always_inline]] inline void read_data(std::int32_t iu, const PairStart& start, std::int32_t& k, std::int32_t& len) {
  k = start.k;
  len = start.len;
  std::int32_t* ibuf = start.at;
  if (start.negative) {
    std::int32_t none = 0;
    bool ok = false;
    rdbuf(iu, ibuf + kLabelWords, none, ok);
    warn(kReadError, ReadTrouble::negative_length);
    return;
  }
  std::int32_t length = start.words;
  bool ok = false;
  rdbuf(iu, ibuf + kLabelWords, length, ok);
  if (!ok) {
    if (length <= 0) {
      warn(kUnexpectedEnd, ReadTrouble::ends_after_label);
    } else {
      warn(kReadError, ReadTrouble::data);
    }
    k = kReadFailed;
    return;
  }
  if (data_form_differs(ibuf, length)) flip_data_form(ibuf, ibuf + kLabelWords, length);
}

}  // namespace

void fbuffin_split(std::int32_t iu, const PairBuffers& to, std::int32_t& k, std::int32_t& len,
                   std::int32_t*& at) {
  const PairStart start = start_pair(iu, to);
  if (!start.label) {
    k = start.k;
    len = start.len;
    return;
  }
  at = start.at;
  read_data(iu, start, k, len);
}

PairStart fbuffin_label(std::int32_t iu, const PairBuffers& to) { return start_pair(iu, to); }

void fbuffin_data(std::int32_t iu, const PairStart& start, std::int32_t& k, std::int32_t& len) {
  read_data(iu, start, k, len);
}

void fbuffin_pass(std::int32_t iu, const PairStart& start, std::int32_t& k, std::int32_t& len) {
  k = start.k;
  len = start.len;
  RecordFrame frame;
  const Outcome outcome = unit_take_record(iu, nullptr, 0, frame, take_errors | take_end);
  // As in rdbuf: a failed read call or open ends the run; damage does not.
  if (outcome > 0 && unit_error_cause(iu) != Cause::other) unit_fatal(iu, outcome);
  if (start.negative) {
    warn(kReadError, ReadTrouble::negative_length);
    return;
  }
  // The full read fails where the record holds fewer words than it stores:
  // at the end of the file, inside the record, or on a short record.
  const bool short_record = outcome == kDone && frame.bytes < 4 * static_cast<std::int64_t>(start.words);
  if (outcome == kDone && !short_record) return;
  if (outcome == kEndOfFile || start.words <= 0) {
    warn(kUnexpectedEnd, ReadTrouble::ends_after_label);
  } else {
    warn(kReadError, ReadTrouble::data);
  }
  k = kReadFailed;
}

}  // namespace twine
