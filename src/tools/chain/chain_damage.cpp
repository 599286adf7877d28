/*
 * Turns an InputDamage into text along two separate paths: damage_kind maps the fault alone to a
 * fixed token, while damage_message builds the sentence for people through damage_what, where a
 * decoder's reason outranks the record fault.
 */
#include "tools/chain/chain_damage.h"

#include "merge/input.h"
#include "records/label.h"
#include "tools/common/text/text_form.h"

namespace twine {

// The views returned point at string literals, so they never dangle. Three faults share
// "read_error", so the token alone cannot tell them apart; damage_what can.
std::string_view damage_kind(ReadTrouble fault) {
  switch (fault) {
    case ReadTrouble::ends_after_label: return "unexpected_end_of_file";
    case ReadTrouble::label:
    case ReadTrouble::data:
    case ReadTrouble::negative_length: return "read_error";
    case ReadTrouble::too_large: return "buffer_too_small";
    case ReadTrouble::bad_packing: return "bad_packing_density";
    case ReadTrouble::none: break;
  }
  return "none";
}

namespace {

// Looks only at the record fault and reads npack for bad_packing alone; the caller must deal with
// d.stream first.
std::string fault_what(const InputDamage& d) {
  switch (d.fault) {
    case ReadTrouble::label:
      return "no label record can be read there (the file ends inside a record, a length field "
             "is wrong, or the record is too short for a label)";
    case ReadTrouble::ends_after_label:
      return "the file ends after the label, before its data record";
    case ReadTrouble::data:
      return "its data record cannot be read (the file ends inside it, or it is shorter than the "
             "label says)";
    case ReadTrouble::negative_length:
      return "its label implies a data record of negative length";
    // The label takes its words out of the same buffer, so the limit told is what remains for
    // data.
    case ReadTrouble::too_large:
      return "the pair is too large: its data record holds more than " +
             std::to_string(kBufferWords - kLabelWords) + " words";
    case ReadTrouble::bad_packing:
      return "its label's packing density " + std::to_string(d.npack) + " lies outside -32..32";
    case ReadTrouble::none: break;
  }
  return "no damage";
}

}  // namespace

std::string damage_what(const InputDamage& d) {
  // The stream, not the records, stopped the read: its reason replaces theirs.
  if (!d.stream.empty()) return "the decompression stops there (" + d.stream + ")";
  return fault_what(d);
}

std::string damage_message(std::string_view shown, const InputDamage& d, std::string_view hint) {
  // Pair 3 at byte 4096 with npack 40 gives "b.rec (input 2): pair 3 at byte 4096: its label's
  // packing density 40 lies outside -32..32". No full stop or newline ends it, since the listener
  // appends "; " and its remedy.
  std::string line = std::string(shown) + ": pair " + std::to_string(d.pair) + " at byte " +
                     std::to_string(d.byte) + ": " + damage_what(d);
  if (!hint.empty()) line.append(" (").append(hint).append(")");
  return line;
}

}  // namespace twine
