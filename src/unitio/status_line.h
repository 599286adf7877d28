// A transient line on standard error, for progress shown on a terminal:
// each new text replaces the one shown, and the line is cleared before any
// other line the run writes, so that it never mixes with them. The line
// never reaches the terminal's last column: a line that wrapped could not be
// taken back with a carriage return, and each update would leave one behind.
#pragma once

#include <cstddef>
#include <string_view>

namespace twine {

// The columns a transient line may take on standard error: one less than
// the terminal's width, or 0 when standard error is no terminal or its
// width is not known (no limit).
std::size_t status_line_room();

// Shows `text` (one line, no newline) in place of the transient line shown,
// cut to status_line_room() columns.
void status_line_show(std::string_view text);

// Clears the transient line, if one is shown; the cursor is left at the
// start of the empty line.
void status_line_clear();

}  // namespace twine
