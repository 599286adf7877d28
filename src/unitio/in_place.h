// Records taken and given in place: the bytes of records as the file holds
// them, framing included, for a reader of small records that looks at them
// where they lie in a unit's read-ahead, and a writer that hands them on
// unchanged. Beside the record transfer of framing.h, which copies each
// record through a caller's words; these calls take or give bytes only
// where the transfer would have taken or given the very same bytes, and
// otherwise do nothing, leaving the caller to the transfer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "unitio/outcome.h"

namespace twine {

struct UnitEntry;

// The next bytes of a unit's file that its read-ahead holds, and the byte
// offset in the file where they start.
struct InPlaceBytes {
  const char* at = nullptr;
  std::size_t size = 0;
  std::int64_t position = 0;
  UnitEntry* entry = nullptr;  // the unit's, for unit_consume_in_place
};

// What the read-ahead of `unit` holds, when the unit reads its records in
// the host's byte order and is past its file's first record (which the
// transfer reads itself, to keep its first length field); size 0 when not.
// The bytes stay valid until the unit's next transfer.
InPlaceBytes unit_in_place(std::int32_t unit);

// Consumes the first `bytes` of what unit_in_place gave, whole records
// framed as the transfer reads them: the unit then stands where reading
// those records with the transfer would have left it.
void unit_consume_in_place(const InPlaceBytes& in, std::size_t bytes);

// Copies `bytes` of framed records in the host's byte order into the
// block of a gathering unit (gather.h). False, with nothing done, when the
// unit does not gather, is not ready to write, stores its words in the
// other byte order, or the block's free room is too small: the caller then
// gives the records to unit_gather_records.
bool unit_gather_in_place(std::int32_t unit, const char* at, std::size_t bytes);

// Whether unit_gather_in_place takes records for `unit` when its block has
// room for them: the unit gathers, is ready to write and stores its words
// in the host's byte order.
bool unit_gathers_in_place(std::int32_t unit);

// Writes `bytes` of framed records in the host's byte order with one call,
// as unit_write_records would write them. False, with nothing done, when
// the unit is not ready to write or stores its words in the other byte
// order: the caller then gives them to unit_write_records. Otherwise true,
// with `outcome` that of the write (kDone, or error 38 handled as
// `handling` says).
bool unit_write_in_place(std::int32_t unit, const char* at, std::size_t bytes, Handling handling,
                         Outcome& outcome);

}  // namespace twine
