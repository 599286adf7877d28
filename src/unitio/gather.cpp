#include "unitio/gather.h"

#include <cstring>

#include "unitio/record_vector.h"
#include "unitio/unit_table.h"

namespace twine {
namespace {

// Records of more bytes than this are never copied into the block: they go
// out with it, in one call, straight from the caller's memory. Copying large
// data into the block costs more than the calls it saves, and on this
// project's machine the copies of a merge of 64 KiB records made some runs
// take several times as long as others.
constexpr std::uint64_t kGatherCopyLimit = 16 * 1024;

// Copies one record, framed, to `at` in the unit's byte order; returns the
// end of what it wrote. The record fits one length field.
char* put_record(char* at, const WordRecord& r, bool swap) {
  const std::int32_t n = r.n > 0 ? r.n : 0;
  const std::int32_t len = 4 * n;
  const std::int32_t field = swap ? swap_word(len) : len;
  std::memcpy(at, &field, 4);
  at += 4;
  if (swap) {
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t w = swap_word(r.words[i]);
      std::memcpy(at + 4 * i, &w, 4);
    }
  } else if (n > 0) {
    std::memcpy(at, r.words, static_cast<std::size_t>(len));
  }
  at += len;
  std::memcpy(at, &field, 4);
  return at + 4;
}

// Writes the block, then the records; true when every byte was written.
// The file is cut first where the unit stands inside older data.
bool write_out(UnitEntry& e, std::span<const WordRecord> records) {
  if (unit_drop_read_ahead(e) != kDone || unit_cut_before_write(e) != kDone) return false;
  RecordVector vec(e);
  bool ok = vec.add_bytes(e.gblock.data(), e.gfill);
  for (const WordRecord& r : records) {
    if (!ok) break;
    ok = vec.add(r);
  }
  ok = ok && vec.flush();
  e.position += static_cast<std::int64_t>(vec.written());
  e.gfill = 0;
  if (ok) unit_after_write(e);
  return ok;
}

}  // namespace

void unit_gather(std::int32_t unit, std::size_t bytes) {
  UnitEntry& e = unit_entry(unit);
  if (unit_settle_gathered(e) != kDone) return;  // cannot happen: nothing is gathered yet
  // The block is filled again and again: its pages made ready at once.
  if (e.gblock.allocate(bytes)) e.gblock.populate(0, bytes);
  e.gsize = e.gblock ? bytes : 0;
  e.gfill = 0;
}

Outcome unit_gather_records(std::int32_t unit, std::span<const WordRecord> records,
                            Handling handling) {
  UnitEntry& e = unit_entry(unit);
  if (!e.gblock) return unit_write_records(unit, records, handling);
  if (Outcome err = unit_ready(e, UnitForm::unformatted, true, handling); err != kDone) return err;
  std::uint64_t bytes = 0;
  for (const WordRecord& r : records) bytes += framed_bytes(r);
  if (bytes <= e.gsize - e.gfill && bytes <= kGatherCopyLimit) {
    char* at = e.gblock.data() + e.gfill;
    const bool swap = swapped(e);
    for (const WordRecord& r : records) at = put_record(at, r, swap);
    e.gfill += static_cast<std::size_t>(bytes);
    return kDone;
  }
  if (!write_out(e, records)) return unit_fail(e, kErrWrite, handling, Cause::system);
  return kDone;
}

Outcome unit_gather_flush(std::int32_t unit, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  if (unit_settle_gathered(e) != kDone) return unit_fail(e, kErrWrite, handling, Cause::system);
  return kDone;
}

Outcome unit_settle_gathered(UnitEntry& e) {
  if (e.gfill == 0) return kDone;
  return write_out(e, {}) ? kDone : kErrWrite;
}

void units_flush_gathered(std::optional<std::int32_t> except) {
  for (const auto& e : unit_entries()) {
    if (e->number != except) unit_settle_gathered(*e);
  }
}

void units_settle_gathered() {
  for (const auto& e : unit_entries()) {
    if (unit_settle_gathered(*e) != kDone) {
      unit_fail(*e, kErrWrite, handle_none, Cause::system);
    }
  }
}

}  // namespace twine
