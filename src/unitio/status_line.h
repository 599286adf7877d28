// A transient line on standard error, for progress shown on a terminal:
// each new text replaces the one shown, and the line is cleared before any
// other line the run writes, so that it never mixes with them.
#pragma once

#include <string_view>

namespace twine {

// Shows `text` (one line, no newline) in place of the transient line shown.
void status_line_show(std::string_view text);

// Clears the transient line, if one is shown; the cursor is left at the
// start of the empty line.
void status_line_clear();

}  // namespace twine
