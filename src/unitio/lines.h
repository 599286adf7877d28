// Listing lines built from fixed-width fields, and their transfer to a unit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "unitio/outcome.h"

namespace twine {

// A signed 32-bit integer right-aligned in w columns; w asterisks when it
// does not fit.
std::string edit_int(std::int32_t value, int w);

// edit_int appended to `out`, for a line built in one string.
void append_int(std::string& out, std::int32_t value, int w);

// A text field shown in w columns: its first w characters, or right-aligned
// after blanks when shorter.
std::string edit_text(std::string_view field, int w);

// The four bytes of a word in storage order, as characters, right-aligned in
// w columns.
std::string edit_word(std::int32_t word, int w);

// n blank columns.
std::string edit_blanks(int n);

// Writes one line (the characters and a newline) to a formatted unit,
// connecting it by default if needed. The line reaches the operating system
// before the call returns. A unit standing inside existing data cuts the
// file first, so that the line ends it. Lines joined by newlines go out
// together in the one write.
Outcome unit_write_line(std::int32_t unit, std::string_view line, Handling handling = handle_none);

}  // namespace twine
