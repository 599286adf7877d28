#include "unitio/status_line.h"

#include <string>

#include "unitio/sysio.h"
#include "unitio/unit_table.h"

namespace twine {
namespace {

constexpr int kStandardError = 2;

// The columns the shown line takes; kept with the error unit's entry.
std::size_t& shown_columns() { return unit_entry(0).status_columns; }

}  // namespace

void status_line_show(std::string_view text) {
  std::size_t& shown = shown_columns();
  // Back to the start of the line, the new text, and blanks over what is
  // left of a longer old one; no terminal control codes, so the same bytes
  // read well in a log file.
  std::string line = "\r";
  line.append(text);
  if (shown > text.size()) line.append(shown - text.size(), ' ');
  // A line that cannot be shown is not worth ending the run for.
  if (write_bytes(kStandardError, line.data(), line.size())) shown = text.size();
}

void status_line_clear() {
  std::size_t& shown = shown_columns();
  if (shown == 0) return;
  std::string line = "\r";
  line.append(shown, ' ');
  line += '\r';
  write_bytes(kStandardError, line.data(), line.size());
  shown = 0;
}

}  // namespace twine
