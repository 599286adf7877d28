#include "unitio/status_line.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <string>

#include "unitio/sysio.h"
#include "unitio/unit_table.h"

namespace twine {
namespace {

constexpr int kStandardError = 2;

// The columns the shown line takes; kept with the error unit's entry.
std::size_t& shown_columns() { return unit_entry(0).status_columns; }

// `n` cut to the room there is; no room known is no limit.
std::size_t within(std::size_t n, std::size_t room) { return room > 0 ? std::min(n, room) : n; }

}  // namespace

std::size_t status_line_room() {
  struct winsize size {};
  // Asked each time: the terminal may have been resized since the last line.
  if (::ioctl(kStandardError, TIOCGWINSZ, &size) != 0 || size.ws_col < 2) return 0;
  return static_cast<std::size_t>(size.ws_col) - 1;
}

void status_line_show(std::string_view text) {
  std::size_t& shown = shown_columns();
  const std::size_t room = status_line_room();
  text = text.substr(0, within(text.size(), room));
  // Back to the start of the line, the new text, and blanks over what is
  // left of a longer old one; no terminal control codes, so the same bytes
  // read well in a log file.
  std::string line = "\r";
  line.append(text);
  const std::size_t cover = within(shown, room);
  if (cover > text.size()) line.append(cover - text.size(), ' ');
  // A line that cannot be shown is not worth ending the run for.
  if (write_bytes(kStandardError, line.data(), line.size())) shown = text.size();
}

void status_line_clear() {
  std::size_t& shown = shown_columns();
  if (shown == 0) return;
  std::string line = "\r";
  line.append(within(shown, status_line_room()), ' ');
  line += '\r';
  write_bytes(kStandardError, line.data(), line.size());
  shown = 0;
}

}  // namespace twine
