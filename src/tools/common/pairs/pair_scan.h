// Reads record pairs for the tools through the unit layer and the label
// routines, and tells apart a pair that the record writer would write back
// byte for byte from one that is damaged, saying what the damage is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "unitio/outcome.h"

namespace twine {

enum class ScanStatus {
  pair,     // a whole pair is in the buffer (or was passed over whole)
  label,    // the label is in the buffer; its data record is next (scan_data)
  end,      // end of file where a label record belongs
  damaged,  // the file does not go on as a sequence of pairs here
  failed,   // a read the system failed, or an open refused: nothing is known of the content
};

// What kind of damage a scan found, as the JSON documents name it.
enum class DamageKind {
  read_error,              // a record that cannot be read, or is too short
  unexpected_end_of_file,  // the file ends after a label, before its data record
  buffer_too_small,        // a pair larger than twine can hold
  bad_packing_density,     // a packing density outside -32..32
  not_as_written,          // a pair twine reads but would not write back byte for byte
};

// "read_error", "unexpected_end_of_file", ...
std::string_view damage_kind_name(DamageKind kind);

struct Scan {
  ScanStatus status = ScanStatus::end;
  std::int64_t offset = 0;   // byte offset of the pair's label record
  bool has_label = false;    // the buffer holds the label (also for some damage)
  std::int32_t len = 0;      // 8 + the data words (stored in the buffer unless passed over)
  std::string damage;        // what is wrong, when damaged
  DamageKind kind = DamageKind::read_error;  // and its kind
  Outcome error = kDone;     // the unit layer's error number, when failed
};

// Reads the pair at the unit's position into buf (capacity words, label
// included) and converts it to its in-memory form, as the record reader
// does. It is damaged when: a record cannot be read or the file ends inside
// one; the label record is not 64 bytes; a label field is not in the form
// the writer gives it (an integer field with a non-zero high half, a text
// field whose characters 5 to 8 are not blanks); the packing density lies
// outside -32..32; the label implies a negative data length or a pair
// larger than the buffer; the file ends after the label; or the data record
// is not exactly as long as its label implies. A read call that the system
// fails, and a pipe whose open (at its first read) is refused, are no
// damage: the scan has failed. Nothing is listed.
// A data record is damaged as well when its trailing length field differs
// from its leading one.
Scan scan_pair(std::int32_t unit, std::int32_t* buf, std::int32_t capacity);

// scan_pair in two calls, for a reader that wants the labels only:
// scan_label reads the label with the same checks, and gives the status
// `label` when its data record is next, s.len counting the words the label
// implies. scan_data then takes that data record with the checks of
// scan_pair, into buf after the label, or, with buf null, passing over it
// without storing its bytes (see unit_take_record: a large record on a
// regular file is not even read). The scan becomes a pair, damaged or
// failed.
Scan scan_label(std::int32_t unit, std::int32_t* buf, std::int32_t capacity);
void scan_data(std::int32_t unit, std::int32_t* buf, Scan& s);

}  // namespace twine
