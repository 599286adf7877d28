// What ended an input of twine-chain before its end of file, where, and how
// it is told on standard error and in the summary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/reader.h"

namespace twine {

// The exit status of a run stopped by a damaged input (without
// --allow-damaged).
inline constexpr int kChainDamagedStatus = 3;

enum class InputFault {
  none,
  label,             // no label record could be read where one belongs
  ends_after_label,  // the file ends after a label, before its data record
  data,              // the data record could not be read, or is shorter than its label says
  negative_length,   // the label implies a data record of negative length
  too_large,         // the pair is larger than a record buffer holds
  bad_packing,       // the label's packing density is outside -32..32
};

struct InputDamage {
  InputFault fault = InputFault::none;
  std::int32_t pair = 0;   // the damaged pair's number in its input, from 1
  std::int64_t byte = 0;   // where that pair starts in the file
  std::int32_t npack = 0;  // the packing density, for bad_packing
};

// The fault of the warning the reader listed last.
InputFault fault_of(ReadTrouble trouble);

// The listing's warning for a fault, as the summary names it:
// "unexpected_end_of_file", "read_error", "buffer_too_small" or
// "bad_packing_density".
std::string_view damage_kind(InputFault fault);

// What was wrong, in words ("the file ends after the label, before its data
// record").
std::string damage_what(const InputDamage& d);

// The line on standard error, without the program's name: "input 2
// (notes.txt), pair 1 at byte 0: " then what was wrong, then the hint about
// the file in parentheses when there is one.
std::string damage_message(std::int32_t input, std::string_view file, const InputDamage& d,
                           std::string_view hint);

}  // namespace twine
