// Reads record pairs for the tools through the unit layer and the label
// routines, and tells apart a pair that the record writer would write back
// byte for byte from one that is damaged, saying what the damage is.
#pragma once

#include <cstdint>
#include <string>

#include "unitio/outcome.h"

namespace twine {

enum class ScanStatus {
  pair,     // a whole pair is in the buffer
  end,      // end of file where a label record belongs
  damaged,  // the file does not go on as a sequence of pairs here
  failed,   // a read the system failed, or an open refused: nothing is known of the content
};

struct Scan {
  ScanStatus status = ScanStatus::end;
  std::int64_t offset = 0;   // byte offset of the pair's label record
  bool has_label = false;    // the buffer holds the label (also for some damage)
  std::int32_t len = 0;      // words of the buffer filled: 8 + data words
  std::string damage;        // what is wrong, when damaged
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
Scan scan_pair(std::int32_t unit, std::int32_t* buf, std::int32_t capacity);

}  // namespace twine
