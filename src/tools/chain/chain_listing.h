// The listing lines of twine-chain, built from fixed-width fields. Inputs
// are numbered from 1 in command-line order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "merge/input.h"

namespace twine {

// An input's first label: the label line with the level in 10 columns, two
// blanks, "INPUT" and the input's number in 6 columns.
std::string chain_first_label_line(const std::int32_t* label, std::int32_t input);

// The line after a read warning of the reader: which input it was.
// "         INPUT" (nine blanks first), the number in 6 columns, ": ", the file,
// and a hint about the file in parentheses when there is one (see
// byte_order_hint()).
std::string chain_warning_line(std::int32_t input, std::string_view file,
                               std::string_view hint = {});

// An input read in the byte order its first length field showed, not the
// one set for its unit: "         INPUT" (nine blanks first), the number in
// 6 columns, " READ BIG-ENDIAN: " (or LITTLE-ENDIAN) and the file.
std::string chain_byte_order_line(std::int32_t input, bool big_endian, std::string_view file);

// The line after the command line of a run merged in passes for memory:
// "         IN " the passes " PASSES FOR MEMORY: THE INPUTS' DECODERS
// TAKE " the memory ", MORE THAN --memory " the budget.
std::string chain_memory_passes_line(std::size_t passes, std::uint64_t memory,
                                     std::uint64_t budget);

// An input read through a decoder: "         INPUT" (nine blanks first), the
// number in 6 columns, " DECOMPRESSED (" the method in capitals "): " and
// the file.
std::string chain_compression_line(std::int32_t input, std::string_view method,
                                   std::string_view file);

// An input's counts: " INPUT", the number in 6 columns, " RECORDS READ =",
// pairs read in 10 columns, ", MERGED =", its pairs in the output in 10
// columns, ", DROPPED =", its pairs dropped in 10 columns, two blanks and
// the file. With a selection, ", SKIPPED =" and the pairs it passed by in 10
// columns come after the pairs read (read = skipped + merged + dropped).
std::string chain_input_counts_line(std::int32_t input, std::int32_t read, std::int32_t merged,
                                    std::int32_t dropped, std::string_view file,
                                    std::optional<std::int32_t> skipped = std::nullopt);

// The counts lines of every input and the totals line, as one text: `files`
// the inputs as named, the skipped counts shown when `selected`.
std::string chain_counts_lines(std::span<const std::string> files, std::span<const Input> inputs,
                               bool selected);

// The totals: "0INPUTS =", the number of inputs in 6 columns, ", RECORDS READ =",
// all pairs read in 10 columns, ", FOR A MERGED TOTAL OF =", pairs written in 10.
std::string chain_total_line(std::int32_t inputs, std::int32_t read, std::int32_t merged);

}  // namespace twine
