// The unit entries behind the unit calls. Internal to the unit layer: other
// subsystems pass unit numbers only.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "unitio/outcome.h"
#include "unitio/stream_filter.h"
#include "unitio/sysio.h"
#include "unitio/units.h"

namespace twine {

// The fields a transfer of small records looks at come first, together:
// a merge of thousands of inputs visits each entry in turn.
struct UnitEntry {
  std::int32_t number = 0;
  bool connected = false;
  int fd = -1;
  bool standard = false;        // preconnected standard stream: never closed
  bool appends = false;         // every write lands at the file's end (O_APPEND)
  bool deferred = false;        // a pipe: opened on its first transfer, one way
  UnitForm form = UnitForm::unformatted;
  UnitRole role = UnitRole::unknown;
  bool read_only = false;
  bool regular = false;         // a regular file: truncation applies
  std::int64_t opened_size = -1;  // a regular file's size when it was opened; -1 otherwise
  bool has_identity = false;    // dev/ino known
  dev_t dev = 0;
  ino_t ino = 0;
  std::int64_t position = 0;    // byte offset of the next record
  bool truncate_on_write = false;
  bool written = false;         // a record or line was written through it
  bool touched = false;         // a transfer happened since connection or rewind
  bool big_endian = false;      // words and lengths stored big-endian
  // Asked by the program (unit_take_order_from_file): the first length
  // field of a file that ZANT_ENDIAN leaves to the host's order may turn the
  // order to the other one, when it is order_length in that order alone.
  bool order_from_file = false;
  std::int32_t order_length = 0;
  bool order_found = false;     // the current file turned it (see unit_order_found_in_file())
  // The file's first length field as its bytes lie in the file, once a read
  // since connection or rewind has taken it whole (see unit_first_length()).
  bool has_first_length = false;
  std::array<unsigned char, 4> first_length{};
  // Read-ahead: bytes [rpos, rlen) of rbuf are the file's next bytes. The
  // memory is rbuf_pages, or a share of a pool made for many units at once.
  char* rbuf = nullptr;
  PageBuffer rbuf_pages;
  std::size_t rpos = 0;
  std::size_t rlen = 0;
  std::size_t read_ahead = 0;   // size of rbuf; 0 until set or first used
  // Where the reads of a regular file go on once they go by position: a
  // unit that opened the file itself (its descriptor shared with no one)
  // passes over a large record with one pread at the offset beyond it,
  // without a seek, and reads by position from then on. The descriptor's
  // own offset is then left behind, and set again (unit_drop_read_ahead,
  // unit_rewind) before anything else uses it. -1: reads go on at the
  // descriptor's offset.
  std::int64_t read_at = -1;
  // The first read of a file the unit only reads, from its start, took the
  // whole size the file had at the open and was short of the read-ahead:
  // the file ends there, and the read that would find that end is not made.
  // Forgotten whenever the reads move elsewhere.
  bool ended_at_size = false;

  // Names, kept apart from the fields every transfer looks at.
  std::string path;             // full path, for diagnostics only
  std::string shown;            // the file as it was named when connected
  std::string shown_as;         // how a companion's reports name it instead (unit_show_as)
  // Staging for data words that are written swapped (kStageWords words),
  // allocated on the first such write and kept.
  std::unique_ptr<std::int32_t[]> wstage;
  Outcome last_error = 0;
  Cause last_cause = Cause::other;  // see unit_error_cause()
  int last_errno = 0;               // the system's reason for the last error, 0 if none
  // What the second line of a companion's fatal report says after the
  // unit's path: the file met in a conflict, or a caller's explanation.
  std::string report_note;
  std::string report_remedy;        // what to do about it, when the note knows
  std::int32_t conflict_with = -1;  // the other unit of the last conflict found

  // Filters of a program's encoded files (stream_filter.h): the maker asked
  // at each file's first read, the read filter it gave (kept until the
  // file is read from its start again), and the write filter of the file.
  ReadFilterMaker filter_maker = nullptr;
  bool filter_decided = false;
  // The first read only begins the decoding of a file read through a filter
  // (unit_read_ahead_begin): the refill then gives kRefillBegun.
  bool begin_only = false;
  std::unique_ptr<ReadFilter> read_filter;
  // The unit's own read-ahead while rbuf is a block the read filter lent
  // (ReadFilter::read_lent); nullptr otherwise.
  char* rbuf_own = nullptr;
  std::unique_ptr<WriteFilter> write_filter;

  // Gathered output (gather.h): bytes [0, gfill) of gblock (gsize bytes)
  // are framed records not yet handed to the system. No block: the unit
  // does not gather.
  PageBuffer gblock;
  std::size_t gsize = 0;
  std::size_t gfill = 0;

  // Held lines (held_lines.h): while `holding`, the lines written to the
  // unit are kept in `held`, newlines included.
  bool holding = false;
  std::string held;

  // Columns of the transient line shown on standard error (status_line.h);
  // kept in the entry of the error unit, 0 when none is shown.
  std::size_t status_columns = 0;
};

// Words of the staging buffer of a unit whose words are stored swapped.
inline constexpr std::size_t kStageWords = 16 * 1024;

// Size of the read-ahead buffer of a unit that is read, unless set
// otherwise (units_set_read_ahead).
inline constexpr std::size_t kReadAhead = 128 * 1024;

// The entries of the units below kDirectUnits by number (nullptr: none yet),
// looked up on every transfer. Part of the unit table; filled by
// unit_entry_slow().
inline constexpr std::int32_t kDirectUnits = 1 << 16;
extern std::vector<UnitEntry*> unit_direct_index;

// The entry of `unit`, made on first use.
UnitEntry& unit_entry_slow(std::int32_t unit);

// The entry of `unit`, created on first use.
inline UnitEntry& unit_entry(std::int32_t unit) {
  const auto at = static_cast<std::uint32_t>(unit);
  if (at < unit_direct_index.size() && unit_direct_index[at] != nullptr) {
    return *unit_direct_index[at];
  }
  return unit_entry_slow(unit);
}

// Every entry, in the order they were created.
const std::vector<std::unique_ptr<UnitEntry>>& unit_entries();

// Hands the records a gathering unit holds to the system (gather.h);
// kErrWrite when that failed. Called before anything else is done with the
// unit's file.
Outcome unit_settle_gathered(UnitEntry& e);

// Hands the lines a unit holds (held_lines.h) to the system and ends the
// holding; kErrWrite when that failed. Called by unit_settle_gathered.
Outcome unit_settle_held(UnitEntry& e);

// Hands the lines a unit holds to the system before a transfer that may
// wait for another program (a pipe, a terminal): lines held while the run
// waits would be missing from the listing should it be stopped then. A
// write that fails ends the run with that unit's report (38).
void units_settle_held_before_waiting();

// unit_ready for a unit that is not yet ready.
Outcome unit_make_ready(UnitEntry& e, UnitForm form, bool for_write, Handling handling);

// Makes sure the unit can transfer in the given direction: connects it to
// its default file when it has no connection, and opens a pipe on its first
// transfer. Returns kDone, or the error handled as `handling` says, its
// cause recorded (Cause::open for a file that exists but could not be
// opened or connected; Cause::other for a default file that does not exist).
inline Outcome unit_ready(UnitEntry& e, UnitForm form, bool for_write, Handling handling) {
  if (e.connected && !e.deferred && !(for_write && e.read_only)) return kDone;
  return unit_make_ready(e, form, for_write, handling);
}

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

// Closes the unit's file (never a standard stream) and clears the entry's
// connection. Returns false when the close of a file written through the
// unit failed: some file systems report a write error only then.
bool unit_disconnect(UnitEntry& e);

// Connects the entry to the standard stream `fd`, which is never closed.
void unit_connect_standard(UnitEntry& e, int fd);

// The byte order setting (ZANT_ENDIAN), read once by units_start().
struct EndianSetting;
const EndianSetting& unit_endian_setting();

// Gives the unit the byte order the setting gives it, for a file not yet
// read from its start (a new connection, a rewind): any order the previous
// file's first length field chose is forgotten, and so is any read filter.
void unit_reset_order(UnitEntry& e);

// Refills the unit's empty read-ahead from a file read through a filter,
// or, at the file's first read, decides whether it is to be: the bytes now
// buffered (0 at the end), or -1 (see unit_stream_failed).
// With begin_only, a file's first read that makes a filter begins its
// decoding (ReadFilter::begin) and gives kRefillBegun, nothing buffered.
inline constexpr ssize_t kRefillBegun = -2;
ssize_t unit_filtered_refill(UnitEntry& e, ssize_t (*read_plain)(UnitEntry&, char*, std::size_t));

// Ends the reading of the unit's file through a read filter, if any: the
// filter goes (its workers stopped), the read-ahead is the unit's own
// again, and the next file read decides afresh. The read-ahead's bytes are
// dropped.
void unit_drop_read_filter(UnitEntry& e);

// Whether the failure of the last read was the read filter's finding of
// damage in the stream rather than a read call the system failed.
inline bool unit_stream_failed(const UnitEntry& e) {
  return e.read_filter != nullptr && e.read_filter->damaged();
}

// Writes `count` pieces to the unit's file, through its write filter when it
// has one; false, errno set, when that failed.
bool unit_put(UnitEntry& e, struct iovec* iov, int count);

// unit_put of one buffer, with the plain write call when there is no
// filter (the system takes a single buffer with less work).
bool unit_put_buffer(UnitEntry& e, const void* data, std::size_t size);

// How reports name the unit's file: as the program asked, else as named.
inline const std::string& unit_shown_name(const UnitEntry& e) {
  return e.shown_as.empty() ? e.shown : e.shown_as;
}

// `s` without the blanks around it.
std::string_view unit_trim_blanks(std::string_view s);

}  // namespace twine
