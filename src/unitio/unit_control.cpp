#include "unitio/units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "unitio/endian_setting.h"
#include "unitio/unit_table.h"

namespace twine {

Outcome unit_rewind(std::int32_t unit, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  if (unit_settle_gathered(e) != kDone) return unit_fail(e, kErrWrite, handling, Cause::system);
  if (!e.connected || e.deferred || e.standard) return kDone;
  if (!e.touched && e.position == 0) return kDone;  // still at its start: no seek
  // A filter's worker reading ahead is stopped before the descriptor moves.
  unit_drop_read_filter(e);
  e.rpos = e.rlen = 0;
  e.read_at = -1;
  e.ended_at_size = false;
  if (::lseek(e.fd, 0, SEEK_SET) < 0) return unit_fail(e, kErrRead, handling, Cause::system);
  e.position = 0;
  e.touched = false;
  e.has_first_length = false;
  unit_reset_order(e);
  struct stat st {};
  e.truncate_on_write = e.regular && ::fstat(e.fd, &st) == 0 && st.st_size > 0;
  return kDone;
}

Outcome unit_seek(std::int32_t unit, std::int64_t offset, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  if (!e.connected || e.deferred || !e.regular) return unit_fail(e, kErrRead, handling);
  if (unit_settle_gathered(e) != kDone) return unit_fail(e, kErrWrite, handling, Cause::system);
  // The read-ahead holds bytes of another place; reads by position start
  // again from the descriptor's offset.
  e.rpos = e.rlen = 0;
  e.read_at = -1;
  e.ended_at_size = false;
  if (::lseek(e.fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
    return unit_fail(e, kErrRead, handling, Cause::system);
  }
  e.position = offset;
  return kDone;
}

Outcome unit_endfile(std::int32_t unit, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  if (unit_settle_gathered(e) != kDone) return unit_fail(e, kErrWrite, handling, Cause::system);
  if (e.connected && e.deferred && e.role == UnitRole::writes) {
    // A pipe that was never written to: a reader already waiting on it
    // gets its end of file now rather than waiting for ever.
    const int fd = ::open(e.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return kDone;
  }
  if (!e.connected || e.deferred || !e.regular || !e.truncate_on_write) return kDone;
  // Old data that the run should replace but may not touch would pass for
  // this run's result.
  if (e.read_only) return unit_fail(e, kErrReadOnly, handling);
  if (::ftruncate(e.fd, e.position) != 0) return unit_fail(e, kErrWrite, handling, Cause::system);
  e.truncate_on_write = false;
  // The file was changed through the unit: a failure its close reports
  // counts as for a write.
  e.written = true;
  return kDone;
}

std::int64_t unit_position(std::int32_t unit) {
  const UnitEntry& e = unit_entry(unit);
  return e.connected ? e.position : 0;
}

std::int64_t unit_file_size(std::int32_t unit) {
  const UnitEntry& e = unit_entry(unit);
  struct stat st {};
  if (!e.connected || e.fd < 0 || !e.regular || ::fstat(e.fd, &st) != 0) return -1;
  return st.st_size;
}

bool unit_stores_big_endian(std::int32_t unit) { return unit_entry(unit).big_endian; }

void unit_take_order_from_file(std::int32_t unit, std::int32_t first_length) {
  UnitEntry& e = unit_entry(unit);
  // Decided once, here: the setting does not change during a run.
  e.order_from_file = !names_unit(unit_endian_setting(), unit);
  e.order_length = first_length;
}

bool unit_order_found_in_file(std::int32_t unit) { return unit_entry(unit).order_found; }

void unit_reset_order(UnitEntry& e) {
  e.big_endian = stores_big_endian(unit_endian_setting(), e.number);
  e.order_found = false;
  unit_drop_read_filter(e);
}

void unit_set_big_endian(std::int32_t unit, bool big) { unit_entry(unit).big_endian = big; }

Outcome unit_last_error(std::int32_t unit) { return unit_entry(unit).last_error; }

int unit_last_errno(std::int32_t unit) { return unit_entry(unit).last_errno; }

Cause unit_error_cause(std::int32_t unit) { return unit_entry(unit).last_cause; }

Outcome unit_close(std::int32_t unit, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  if (unit_disconnect(e)) return kDone;
  // The reason the close gave, not whatever came after it.
  errno = e.last_errno;
  return unit_fail(e, kErrWrite, handling, Cause::system);
}

Outcome unit_fail(UnitEntry& e, Outcome error, Handling handling, Cause cause) {
  e.last_error = error;
  e.last_cause = cause;
  // A system call failed just now (a transfer, an open, a cut, a close):
  // its errno is the reason a report can give. So is the stat of a name
  // that names no file (29, 43); other errors of the content have none.
  const bool named_nothing = error == kErrNotFound || error == kErrName;
  e.last_errno = cause == Cause::other && !named_nothing ? 0 : errno;
  if (handling & take_errors) return error;
  unit_fatal(e.number, error);
}

Outcome unit_end(UnitEntry& e, Handling handling) {
  if (handling & take_end) return kEndOfFile;
  // End of file is a condition of its own: taking errors over does not
  // take it over.
  e.last_error = kErrEndOfFile;
  e.last_cause = Cause::other;
  unit_fatal(e.number, kErrEndOfFile);
}

Outcome unit_cut_before_write(UnitEntry& e) {
  if (!e.truncate_on_write) return kDone;
  if (e.regular && ::ftruncate(e.fd, e.position) != 0) return kErrWrite;
  e.truncate_on_write = false;
  e.written = true;
  return kDone;
}

void unit_after_write(UnitEntry& e) {
  e.touched = true;
  e.written = true;
}

}  // namespace twine
