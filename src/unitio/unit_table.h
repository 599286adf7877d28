// The unit entries behind the unit calls. Internal to the unit layer: other
// subsystems pass unit numbers only.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "unitio/outcome.h"
#include "unitio/units.h"

namespace twine {

struct UnitEntry {
  std::int32_t number = 0;
  bool connected = false;
  int fd = -1;
  bool standard = false;        // preconnected standard stream: never closed
  bool appends = false;         // every write lands at the file's end (O_APPEND)
  bool deferred = false;        // a pipe: opened on its first transfer, one way
  std::string path;             // full path, for diagnostics only
  UnitForm form = UnitForm::unformatted;
  UnitRole role = UnitRole::unknown;
  bool read_only = false;
  bool regular = false;         // a regular file: truncation applies
  bool has_identity = false;    // dev/ino known
  dev_t dev = 0;
  ino_t ino = 0;
  std::int64_t position = 0;    // byte offset of the next record
  bool truncate_on_write = false;
  bool written = false;         // a record or line was written through it
  bool touched = false;         // a transfer happened since connection or rewind
  bool big_endian = false;      // words and lengths stored big-endian
  // Staging for data words that are written swapped (kStageWords words),
  // allocated on the first such write and kept.
  std::unique_ptr<std::int32_t[]> wstage;
  Outcome last_error = 0;
  Cause last_cause = Cause::other;  // see unit_error_cause()

  // Read-ahead: bytes [rpos, rlen) of rbuf are the file's next bytes.
  std::unique_ptr<char[]> rbuf;
  std::size_t rpos = 0;
  std::size_t rlen = 0;
};

// Words of the staging buffer of a unit whose words are stored swapped.
inline constexpr std::size_t kStageWords = 16 * 1024;

// Size of the read-ahead buffer of a unit that is read.
inline constexpr std::size_t kReadAhead = 128 * 1024;

// The entry of `unit`, created on first use.
UnitEntry& unit_entry(std::int32_t unit);

// Makes sure the unit can transfer in the given direction: connects it to
// its default file when it has no connection, and opens a pipe on its first
// transfer. Returns kDone, or the error handled as `handling` says, its
// cause recorded (Cause::open for a file that exists but could not be
// opened or connected; Cause::other for a default file that does not exist).
Outcome unit_ready(UnitEntry& e, UnitForm form, bool for_write, Handling handling);

// Reports an error for a call with the given handling: records it and its
// cause as the unit's last error and returns it when taken over, else ends
// the process.
Outcome unit_fail(UnitEntry& e, Outcome error, Handling handling, Cause cause = Cause::other);

// End of file for a call with the given handling: -1 when taken over, else
// the fatal report for error 24.
Outcome unit_end(UnitEntry& e, Handling handling);

// Before a write at the unit's position: when the unit stands inside
// existing data (the truncate-on-write flag), cuts the file there, so that
// what is written next ends the file. Cutting first means a cut that fails
// leaves the old file whole: kErrWrite, with nothing written.
Outcome unit_cut_before_write(UnitEntry& e);

// After a successful write.
void unit_after_write(UnitEntry& e);

// Drops read-ahead bytes, moving the descriptor back to the unit's position
// (before a write on a unit that was read).
Outcome unit_drop_read_ahead(UnitEntry& e);

}  // namespace twine
