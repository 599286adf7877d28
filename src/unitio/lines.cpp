#include "unitio/lines.h"

#include <sys/uio.h>

#include <cstring>

#include "unitio/status_line.h"
#include "unitio/sysio.h"
#include "unitio/unit_table.h"

namespace twine {

void append_int(std::string& out, std::int32_t value, int w) {
  if (w <= 0) return;
  // Digits of |value| built from the unsigned magnitude, so the most
  // negative value needs no special case.
  std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                      : static_cast<std::uint32_t>(value);
  // Filled from the right, then appended in one piece.
  char digits[12];
  int at = sizeof digits;
  do {
    digits[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[--at] = '-';
  const int n = static_cast<int>(sizeof digits) - at;
  if (n > w) {
    out.append(static_cast<std::size_t>(w), '*');
    return;
  }
  out.append(static_cast<std::size_t>(w - n), ' ');
  out.append(digits + at, static_cast<std::size_t>(n));
}

std::string edit_int(std::int32_t value, int w) {
  std::string field;
  append_int(field, value, w);
  return field;
}

std::string edit_text(std::string_view field, int w) {
  if (w <= 0) return {};
  const auto width = static_cast<std::size_t>(w);
  if (field.size() >= width) return std::string(field.substr(0, width));
  std::string out(width - field.size(), ' ');
  out.append(field);
  return out;
}

std::string edit_word(std::int32_t word, int w) {
  char bytes[4];
  std::memcpy(bytes, &word, sizeof bytes);
  return edit_text(std::string_view(bytes, sizeof bytes), w);
}

std::string edit_blanks(int n) {
  return std::string(n > 0 ? static_cast<std::size_t>(n) : 0u, ' ');
}

Outcome unit_write_line(std::int32_t unit, std::string_view line, Handling handling) {
  status_line_clear();
  UnitEntry& e = unit_entry(unit);
  if (Outcome err = unit_ready(e, UnitForm::formatted, true, handling); err != kDone) return err;
  if (e.holding) {
    e.held.append(line);
    e.held += '\n';
    return kDone;
  }
  if (Outcome err = unit_cut_before_write(e); err != kDone) {
    return unit_fail(e, err, handling, Cause::system);
  }
  char newline = '\n';
  struct iovec iov[2] = {{const_cast<char*>(line.data()), line.size()}, {&newline, 1}};
  if (!write_all(e.fd, iov, 2)) return unit_fail(e, kErrWrite, handling, Cause::system);
  e.position += static_cast<std::int64_t>(line.size() + 1);
  unit_after_write(e);
  return kDone;
}

}  // namespace twine
