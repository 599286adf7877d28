// Gathered output: the records written to a unit are collected in a block
// in memory and handed to the system a block at a time. For programs that
// make no promise that each record reaches the system before they go on;
// the record transfer of framing.h keeps that promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "unitio/framing.h"
#include "unitio/outcome.h"

namespace twine {

// The size of a gathering unit's block: cat's own, and no larger. Blocks
// of 256 KiB to 1 MiB cost this project's machine no more most of the time,
// but every few runs a merge of large records wrote at half the speed (its
// system time doubled) where 128 KiB never did, most likely because larger
// writes make the system look for larger pieces of memory for the file's
// cached pages.
inline constexpr std::size_t kGatherBlock = std::size_t{128} << 10;

// From now on the records given to unit_gather_records for `unit` are
// collected in a block of `bytes`. Anything else done with the unit (a
// plain transfer, a rewind, the end of its file, its close, the end of the
// run) hands the block to the system first.
void unit_gather(std::int32_t unit, std::size_t bytes = kGatherBlock);

// Adds records to the unit's block, each framed and in the unit's byte
// order as it is copied in. Records that do not fit in the block's free
// room fill it, and the block goes to the system whenever it is full, so
// that every write is of whole blocks, at offsets a whole number of blocks
// into the output; whole blocks of a large record that needs no swap go
// out straight from the caller's memory. A unit that does not gather
// writes them at once, as unit_write_records does. Returns kDone or the
// error (38 for a failed write, as for any record transfer); after a
// failure what the block held is lost, and the caller is to end the run.
Outcome unit_gather_records(std::int32_t unit, std::span<const WordRecord> records,
                            Handling handling);

// Adds `bytes` of framed records, as they lie in the host's byte order, to
// the block of a unit that takes them as they are (unit_gathers_in_place),
// across as many blocks as they need, exactly as unit_gather_records would
// add the same records: whole blocks at offsets a whole number of blocks
// into the output. Returns kDone or the error (38 for a failed write).
Outcome unit_gather_framed(std::int32_t unit, const char* at, std::size_t bytes,
                           Handling handling);

// Hands what the unit's block holds to the system.
Outcome unit_gather_flush(std::int32_t unit, Handling handling);

// Hands the blocks of every unit (but `except`, when given) and the lines
// any unit holds (held_lines.h) to the system, so that the files hold every
// record given them before the run ends and reports why. A write that fails here is not reported: the run is already
// ending with a report of its own, and its status is not 0.
void units_flush_gathered(std::optional<std::int32_t> except = std::nullopt);

// Hands the blocks and held lines of every unit to the system in a run that
// goes on, before a line that may be its last (a warning on a listing whose
// reader may have gone): a write that fails ends the run with that unit's
// report (38).
void units_settle_gathered();

}  // namespace twine
