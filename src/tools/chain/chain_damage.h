// What ended an input of twine-chain before its end of file, where, and how
// it is told on standard error and in the summary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "records/reader.h"

namespace twine {

struct InputDamage {
  ReadTrouble fault = ReadTrouble::none;
  std::int32_t pair = 0;   // the damaged pair's number in its input, from 1
  std::int64_t byte = 0;   // where that pair starts in the file
  std::int32_t npack = 0;  // the packing density, for bad_packing
  std::string stream;      // what the decoder of a compressed input found, if it did
};

// The listing's warning for a fault, as the summary names it:
// "unexpected_end_of_file", "read_error", "buffer_too_small" or
// "bad_packing_density".
std::string_view damage_kind(ReadTrouble fault);

// What was wrong, in words ("the file ends after the label, before its data
// record").
std::string damage_what(const InputDamage& d);

// The line on standard error, without the program's name and the remedy:
// the input as `shown` names it ("notes.txt (input 2)"), ": pair 1 at byte
// 0: ", what was wrong, then the hint about the file in parentheses when
// there is one.
std::string damage_message(std::string_view shown, const InputDamage& d, std::string_view hint);

}  // namespace twine
