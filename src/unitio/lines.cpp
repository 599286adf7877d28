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
  // The field is made from the right in a buffer of its own, blanks first,
  // and appended in one piece: the listing of a wide merge is thousands of
  // these.
  char field[32];
  std::memset(field, ' ', sizeof field);
  const int width = w < static_cast<int>(sizeof field) ? w : static_cast<int>(sizeof field);
  int at = width;
  do {
    field[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 && at > 0);
  if (value < 0 && at > 0) field[--at] = '-';
  if (magnitude != 0 || (value < 0 && field[at] != '-')) {
    // Too many digits for the field.
    out.append(static_cast<std::size_t>(w), '*');
    return;
  }
  if (w > width) out.append(static_cast<std::size_t>(w - width), ' ');  // wider than the buffer
  out.append(field, static_cast<std::size_t>(width));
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
