// The unit table: numbered I/O units connected to files, default
// connections, opening, rewinding, and the fatal unit report.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "unitio/outcome.h"

namespace twine {

enum class UnitForm { formatted, unformatted };
enum class UnitStatus { must_exist, create_if_missing };
enum class UnitPosition { at_start, at_end };

// What the run does with a unit's file. A file that one unit writes may not
// be the same regular file as one that another unit binds, nor the same pipe
// or socket as one that another unit writes; the table checks this on every
// connection of a unit whose role is declared. An idle unit keeps the
// connection it has (standard output, while the command line still names a
// listing file to take its place) but the run does nothing with it, so it
// conflicts with no other unit.
enum class UnitRole { unknown, reads, writes, idle };

// Exit status of a run whose ZANT_ENDIAN value is malformed, or names a unit
// the command does not use.
inline constexpr int kEndianSettingStatus = 2;

// Sets up the table with unit 0 on standard error and unit 6 on standard
// output, and reads the byte order setting ZANT_ENDIAN, which applies to
// each unit as it is connected. Called once at process start by
// process_start(). A malformed ZANT_ENDIAN ends the process here, with a
// message on standard error that starts with `program` and status
// kEndianSettingStatus.
void units_start(std::string_view program = "twine");

// Ends the process as a malformed value does when ZANT_ENDIAN lists a unit
// the command does not use: one that no command uses (0, 5, 6, 9, 10, ...)
// is a typing mistake, not to be passed over. Accepted are the units of
// every command (1, 2, 3, 4, 7 and 8) and `first_extra` to `last_extra`
// (none when last_extra < first_extra), the command's own, which
// `extra_text` describes for the message ("11 to 13 for its 3 inputs").
// Called before the command opens any file.
void units_refuse_unused_endian_units(std::int32_t first_extra = 1, std::int32_t last_extra = 0,
                                      std::string_view extra_text = {});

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

// The full path a report shows for `name`: relative names get the current
// folder in front. Safe with any name, the empty one included.
std::string unit_full_path(std::string_view name);

// While one lives, full paths (and so the opens) take the current folder as
// it was when it was made, where each would otherwise ask the system for
// it: for a program that opens thousands of files at once and does not
// change its folder meanwhile. One at a time.
class UnitsFolderKept {
 public:
  UnitsFolderKept();
  ~UnitsFolderKept();
  UnitsFolderKept(const UnitsFolderKept&) = delete;
  UnitsFolderKept& operator=(const UnitsFolderKept&) = delete;
};

// The file that reports about `unit` name from now on: the file the user
// knows, where the unit writes a new file that will take its name.
void unit_name_for_reports(std::int32_t unit, std::string_view name);

// How a program's own form of the fatal report (units_report_fatal_with)
// names the unit's file, whatever it is connected to, until this is called
// again ("" goes back to the default): by default the name it was opened
// under, as given ("standard input" for a standard stream); a program may
// say more ("b.rec (input 2)").
void unit_show_as(std::int32_t unit, std::string_view shown);

// How reports name the unit's file now (see unit_show_as).
std::string unit_shown(std::int32_t unit);

// What the second line of the fatal report about `unit` says after the
// unit's file (see units_explain_reports): why it was refused. Set by the
// layer itself on a conflict (the other unit and its file); a caller may
// set its own just before a refusal.
void unit_set_report_note(std::int32_t unit, std::string_view note,
                          std::string_view remedy = {});
const std::string& unit_report_note(std::int32_t unit);

// The unit that the last conflict found for `unit` was with, -1 when none.
std::int32_t unit_conflicting_unit(std::int32_t unit);

// Ends the process with the fatal unit report for `error` on `unit`, naming
// the file `name`: for a refusal found before the file is connected.
[[noreturn]] void unit_refuse(std::int32_t unit, std::string_view name, Outcome error);

// True when connecting `unit` to `name` in `form` would attach a file that
// the run writes to a second unit, or a file that another unit binds to a
// unit that writes. Regular files conflict so; a pipe or a socket conflicts
// only when both units write it (data and lines would mix in one stream);
// devices never do (/dev/null, a terminal). Two formatted (text) units
// conflict only on a regular file that one of them writes from its own
// offset rather than at the end.
bool unit_open_would_conflict(std::int32_t unit, std::string_view name, UnitForm form,
                              UnitPosition position);

// The unit whose file connecting `unit` to `name` would meet, as
// unit_open_would_conflict finds it; nothing when it meets none.
std::optional<std::int32_t> unit_open_conflict(std::int32_t unit, std::string_view name,
                                               UnitForm form, UnitPosition position);

// True when the unit is connected to a regular file (not a pipe, a socket
// or a device).
bool unit_on_regular_file(std::int32_t unit);

// True when a text line written on `unit` now would land in a file that
// another unit binds: the unit's connection (a standard stream, say) is a
// regular file another unit reads or writes, or a pipe another unit writes.
// The listing's standard output is kept, unchecked, while a listing file is
// still to be bound; a line there must not go into an input.
bool unit_line_would_meet_bound_file(std::int32_t unit);

// Puts the unit before its first record. A unit without connection is left
// alone.
Outcome unit_rewind(std::int32_t unit, Handling handling);

// Puts a unit connected to a regular file at byte `offset`, where a record
// it read before starts, so that the record is read again: for a reader
// that goes back to a few records after a first pass. The byte order the
// file's first length field chose is kept. kDone; kErrRead when the seek
// fails (Cause::system) or the unit is not connected to a regular file
// (Cause::other), handled as `handling` says.
Outcome unit_seek(std::int32_t unit, std::int64_t offset, Handling handling);

// At the normal end of a run: when the unit is connected to a regular file
// and still carries the truncate-on-write flag (nothing was written since it
// was connected or rewound), the file is cut at the unit's position (a
// failed cut gives kErrWrite and leaves the file as it was); a
// read-only file that would need cutting gives error 47. A pipe a writing
// unit never opened is opened and closed, so a waiting reader sees its end.
Outcome unit_endfile(std::int32_t unit, Handling handling);

// Gives each of `units` a read-ahead buffer of `bytes` (rounded up to whole
// pages; 128 KiB for a unit left alone), before their first reads: a run
// that reads many units at once gives each a smaller one. A unit on a
// regular file smaller than that gets the whole pages that hold the file
// as it was opened. The buffers are made now, in one piece, their pages
// ready for the reads to fill (one call for them all, rather than a fault
// for each page). A unit that already reads keeps its own.
void units_set_read_ahead(std::span<const std::int32_t> units, std::size_t bytes);

// Hands the read-ahead buffer of `from`, a unit no longer connected, to
// `to`, a unit that has not read yet, so that a run reading its files a
// group at a time keeps the memory of one group. Nothing happens when
// `from` has no buffer or `to` has one.
void unit_hand_read_ahead(std::int32_t from, std::int32_t to);

// The byte offset in its file of the unit's next record: 0 for a unit
// without connection or just rewound, the end of the file after an append
// open. Read-ahead does not show.
std::int64_t unit_position(std::int32_t unit);

// The size of the unit's file when it is a regular file, else -1.
std::int64_t unit_file_size(std::int32_t unit);

// For a unit connected to a named pipe, which is opened only at its first
// transfer: checks now that the run may open it for the unit's direction
// (reading, unless the unit's role is to write), so that a pipe the run may
// not use is reported before anything is written. The open itself may still
// fail later for other reasons (the open-file limit). kDone for any other
// unit; else the error number, handled as `handling` says.
Outcome unit_check_open(std::int32_t unit, Handling handling);

// True when the unit stores its words and record length fields big-endian:
// as ZANT_ENDIAN sets it for the unit, or as found in the unit's file where
// the program lets the file's first length field decide.
bool unit_stores_big_endian(std::int32_t unit);

// Lets each file the unit reads choose its byte order, when ZANT_ENDIAN does
// not name the unit: a file whose first length field is `first_length` in
// the other byte order, and not in the unit's own, is read (words and
// length fields) in the other order from its first record on. Only the
// first four bytes read decide, so pipes and standard input are read so
// too; an empty file, or one whose field is `first_length` in neither
// order, keeps the unit's order. Called before the unit's first read; it
// holds for every file later connected to the unit. A unit that ZANT_ENDIAN
// names is always read in the order set for it.
void unit_take_order_from_file(std::int32_t unit, std::int32_t first_length);

// True when the unit reads its current file in the order that file's first
// length field showed, the other one than ZANT_ENDIAN gives the unit.
bool unit_order_found_in_file(std::int32_t unit);

// Makes the connected unit store its words and length fields big-endian or
// not, whatever ZANT_ENDIAN says for its number, until it is connected
// again: for a program that writes the files of one unit of the setting
// through units of other numbers.
void unit_set_big_endian(std::int32_t unit, bool big);

// The error number of the last failed operation on `unit`, 0 if none.
Outcome unit_last_error(std::int32_t unit);

// The system's error (errno) behind the unit's last error, 0 when the
// system gave none (damage in a file's content, a conflict).
int unit_last_errno(std::int32_t unit);

// Where an error came from:
// - system: a transfer call that the operating system failed (a read or
//   write that gave an error such as EIO, a failed seek, cut or close);
// - open: a file the unit could not open or may not be connected to (the
//   deferred open of a pipe refused, the open-file limit reached, a file the
//   run writes), though it exists;
// - other: the file's content (a record cut short, a bad length field), a
//   default file that does not exist, or the unit's state.
// A reader can go on past damage in the content, but the other two say
// nothing about what the file holds: both read failures are error 39, and a
// failed open is the open's own error, whenever it happens.
enum class Cause { other, system, open };

// The cause of the unit's last error (other when it has none).
Cause unit_error_cause(std::int32_t unit);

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
// standard error ("quorex: severe (n): <text>", or the program's own form,
// see units_report_fatal_with), every unit closed, exit status n.
[[noreturn]] void unit_fatal(std::int32_t unit, Outcome error);

// What the unit layer knows of the unit a fatal report is about.
struct FatalFacts {
  std::int32_t unit = 0;
  Outcome error = kDone;
  std::string_view shown;  // the file as unit_show_as names it
  int sys_errno = 0;       // the system's reason for the error, 0 when none
  std::string_view note;   // why the unit was refused (unit_set_report_note)
  std::string_view remedy; // what to do about it, when the note says
  bool writes = false;     // the run writes the unit's file
};
using FatalReporter = void (*)(const FatalFacts& facts);

// Makes every later fatal report a line that `reporter` writes on standard
// error in place of the fixed one, for the companion commands, whose
// messages name files as the user named them; twine keeps the fixed line.
void units_report_fatal_with(FatalReporter reporter);

}  // namespace twine
