#include "tools/chain/chain_damage.h"

#include "merge/input.h"
#include "records/label.h"
#include "tools/common/text_form.h"

namespace twine {

InputFault fault_of(ReadTrouble trouble) {
  switch (trouble) {
    case ReadTrouble::label: return InputFault::label;
    case ReadTrouble::ends_after_label: return InputFault::ends_after_label;
    case ReadTrouble::data: return InputFault::data;
    case ReadTrouble::negative_length: return InputFault::negative_length;
    case ReadTrouble::too_large: return InputFault::too_large;
    case ReadTrouble::none: break;
  }
  return InputFault::none;
}

std::string_view damage_kind(InputFault fault) {
  switch (fault) {
    case InputFault::ends_after_label: return "unexpected_end_of_file";
    case InputFault::label:
    case InputFault::data:
    case InputFault::negative_length: return "read_error";
    case InputFault::too_large: return "buffer_too_small";
    case InputFault::bad_packing: return "bad_packing_density";
    case InputFault::none: break;
  }
  return "none";
}

std::string damage_what(const InputDamage& d) {
  switch (d.fault) {
    case InputFault::label:
      return "no label record can be read there (the file ends inside a record, a length field "
             "is wrong, or the record is too short for a label)";
    case InputFault::ends_after_label:
      return "the file ends after the label, before its data record";
    case InputFault::data:
      return "its data record cannot be read (the file ends inside it, or it is shorter than the "
             "label says)";
    case InputFault::negative_length:
      return "its label implies a data record of negative length";
    case InputFault::too_large:
      return "the pair is too large: its data record holds more than " +
             std::to_string(kBufferWords - kLabelWords) + " words";
    case InputFault::bad_packing:
      return "its label's packing density " + std::to_string(d.npack) + " lies outside -32..32";
    case InputFault::none: break;
  }
  return "no damage";
}

std::string damage_message(std::int32_t input, std::string_view file, const InputDamage& d,
                           std::string_view hint) {
  std::string line = "input " + std::to_string(input) + " (" + printable(file) + "), pair " +
                     std::to_string(d.pair) + " at byte " + std::to_string(d.byte) + ": " +
                     damage_what(d);
  if (!hint.empty()) line.append(" (").append(hint).append(")");
  return line;
}

}  // namespace twine
