// The unit table: numbered I/O units connected to files, default
// connections, opening, rewinding, and the fatal unit report.
#pragma once

#include <cstdint>
#include <string_view>

#include "unitio/outcome.h"

namespace twine {

enum class UnitForm { formatted, unformatted };
enum class UnitStatus { must_exist, create_if_missing };
enum class UnitPosition { at_start, at_end };

// What the run does with a unit's file. A file that one unit writes may not
// be the same regular file as one that another unit binds; the table checks
// this on every connection of a unit whose role is declared.
enum class UnitRole { unknown, reads, writes };

// Exit status of a run whose ZANT_ENDIAN value is malformed.
inline constexpr int kEndianSettingStatus = 2;

// Sets up the table with unit 0 on standard error and unit 6 on standard
// output, and reads the byte order setting ZANT_ENDIAN, which applies to
// each unit as it is connected. Called once at process start by
// process_start(). A malformed ZANT_ENDIAN ends the process here, with a
// message on standard error and status kEndianSettingStatus.
void units_start();

// Declares what the run does with a unit, before the unit is connected.
void unit_declare_role(std::int32_t unit, UnitRole role);

// Connects `unit` to the file `name` (blanks around it are trimmed).
// Returns kDone or an error number (as an outcome when take_errors is given,
// otherwise the process ends with the fatal unit report).
Outcome unit_open(std::int32_t unit, std::string_view name, UnitForm form, UnitStatus status,
                  UnitPosition position, Handling handling);

// Connects `unit` to the open descriptor `fd` (a standard stream), which
// the layer never closes. The same conflicts as for unit_open are refused
// (kErrInUse, the unit's path naming the stream).
Outcome unit_attach(std::int32_t unit, int fd, UnitForm form, Handling handling);

// Checks, without opening or creating anything, that `name` could be
// connected to `unit` (whose role is declared) without meeting a file that
// another unit binds: kDone, or kErrInUse with the unit's entry naming the
// file, returned or reported as for unit_open. A missing file meets none.
Outcome unit_check_binding(std::int32_t unit, std::string_view name, UnitForm form,
                           UnitPosition position, Handling handling);

// The error number of an open that failed with the system's error `err`.
Outcome open_error_number(int err);

// The file that reports about `unit` name from now on: the file the user
// knows, where the unit writes a new file that will take its name.
void unit_name_for_reports(std::int32_t unit, std::string_view name);

// Ends the process with the fatal unit report for `error` on `unit`, naming
// the file `name`: for a refusal found before the file is connected.
[[noreturn]] void unit_refuse(std::int32_t unit, std::string_view name, Outcome error);

// True when connecting `unit` to `name` in `form` would attach a file that
// the run writes to a second unit, or a file that another unit binds to a
// unit that writes. Only regular files can conflict, and two formatted
// (text) units never do.
bool unit_open_would_conflict(std::int32_t unit, std::string_view name, UnitForm form,
                              UnitPosition position);

// Puts the unit before its first record. A unit without connection is left
// alone.
Outcome unit_rewind(std::int32_t unit, Handling handling);

// At the normal end of a run: when the unit is connected to a regular file
// and still carries the truncate-on-write flag (nothing was written since it
// was connected or rewound), the file is cut at the unit's position (a
// failed cut gives kErrWrite and leaves the file as it was); a
// read-only file that would need cutting gives error 47. A pipe a writing
// unit never opened is opened and closed, so a waiting reader sees its end.
Outcome unit_endfile(std::int32_t unit, Handling handling);

// Sets the size of the unit's read-ahead buffer (at least 4 KiB; 128 KiB
// unless set), before its first read: a run that reads many units at once
// gives each a smaller one.
void unit_set_read_ahead(std::int32_t unit, std::size_t bytes);

// The byte offset in its file of the unit's next record: 0 for a unit
// without connection or just rewound, the end of the file after an append
// open. Read-ahead does not show.
std::int64_t unit_position(std::int32_t unit);

// The size of the unit's file when it is a regular file, else -1.
std::int64_t unit_file_size(std::int32_t unit);

// The error number of the last failed operation on `unit`, 0 if none.
Outcome unit_last_error(std::int32_t unit);

// Whether that error came from a transfer the operating system failed (a
// read or write call that gave an error such as EIO, a failed seek, cut or
// close) rather than from the file's content (a record cut short, a bad
// length field) or an open. Both kinds of read failure are error 39: a
// reader can go on past damage, but a read the system failed says nothing
// about what the file holds.
bool unit_error_from_system(std::int32_t unit);

// Closes the unit's file; the file remains, and the unit is no longer
// connected. A close that fails on a file written through the unit gives
// kErrWrite: some file systems report a failed write only then.
Outcome unit_close(std::int32_t unit, Handling handling);

// Closes every connected unit; files remain. Writes are never held back, so
// nothing is pending, but a file system may report a write error only at
// the close: then kErrWrite comes back with the first such unit in
// *failed_unit.
Outcome units_close_all(std::int32_t* failed_unit = nullptr);

// Ends the process for a condition the caller did not take over: one line on
// standard error ("quorex: severe (n): <text>"), every unit closed, exit
// status n.
[[noreturn]] void unit_fatal(std::int32_t unit, Outcome error);

}  // namespace twine
