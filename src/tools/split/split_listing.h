// The listing lines of twine-split, in the fixed columns of the other
// commands' listings. Inputs are numbered from 1 in command-line order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tools/split/split_names.h"

namespace twine {

// The two lines of a damaged input that the run goes past: "WARNING:
// DAMAGED INPUT, READ NO FURTHER", then nine blanks, "INPUT", the number in
// 6 columns, ": ", the file, ": " and where and what the damage is.
std::string split_warning_lines(std::int32_t input, std::string_view file,
                                std::string_view damage);

// An input's counts: " INPUT", the number in 6 columns, " RECORDS READ =",
// pairs read in 10 columns, ", TAKEN =", pairs written in 10 columns, two
// blanks and the file.
std::string split_input_counts_line(std::int32_t input, std::int32_t read, std::int32_t taken,
                                    std::string_view file);

// A file's count: the key ("NAME ", "KIND ", "LEVEL", "STEP ") after a
// blank, a blank, the value in 11 columns (text to the left, numbers to
// the right), " RECORDS =", its pairs in 10 columns, two blanks and the file.
std::string split_file_line(SplitKey key, std::string_view value, std::int32_t pairs,
                            std::string_view file);

// The totals: "0INPUTS =" in 6 columns, ", RECORDS READ =" in 10, ", FILES ="
// in 6, ", FOR A WRITTEN TOTAL OF =" in 10.
std::string split_total_line(std::int32_t inputs, std::int32_t read, std::int32_t files,
                             std::int32_t written);

}  // namespace twine
