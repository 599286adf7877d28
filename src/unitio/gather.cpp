#include "unitio/gather.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "unitio/record_vector.h"
#include "unitio/sysio.h"
#include "unitio/unit_table.h"

namespace twine {
namespace {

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

// Writes whole blocks' worth of the caller's bytes straight from its
// memory, where the block is empty: the same bytes at the same offsets as
// through the block, without the copy. False when a write failed.
bool write_whole_blocks(UnitEntry& e, const char* from, std::size_t size) {
  if (unit_drop_read_ahead(e) != kDone || unit_cut_before_write(e) != kDone ||
      !unit_put_buffer(e, from, size)) {
    return false;
  }
  e.position += static_cast<std::int64_t>(size);
  unit_after_write(e);
  return true;
}

// Copies `size` bytes into the block, word by word swapped when `swap`,
// writing the block each time it fills; whole blocks of bytes that need no
// swap go out from where they are. False when a write failed.
bool copy_in(UnitEntry& e, const char* from, std::size_t size, bool swap) {
  while (size > 0) {
    if (e.gfill == e.gsize && !write_out(e, {})) return false;
    if (e.gfill == 0 && !swap && size >= e.gsize) {
      const std::size_t whole = size - size % e.gsize;
      if (!write_whole_blocks(e, from, whole)) return false;
      from += whole;
      size -= whole;
      continue;
    }
    const std::size_t n = std::min(size, e.gsize - e.gfill);
    char* to = e.gblock.data() + e.gfill;
    if (swap) {
      // Sizes and fills are whole words: a word is never split.
      for (std::size_t i = 0; i < n; i += 4) {
        std::int32_t w = 0;
        std::memcpy(&w, from + i, 4);
        w = swap_word(w);
        std::memcpy(to + i, &w, 4);
      }
    } else {
      std::memcpy(to, from, n);
    }
    e.gfill += n;
    from += n;
    size -= n;
  }
  return true;
}

// Copies records, each framed, across as many blocks as they need. False
// when a write failed.
bool fill_blocks(UnitEntry& e, std::span<const WordRecord> records, bool swap) {
  for (const WordRecord& r : records) {
    const std::int32_t len = 4 * (r.n > 0 ? r.n : 0);
    const std::int32_t field = swap ? swap_word(len) : len;
    const char* field_bytes = reinterpret_cast<const char*>(&field);
    if (!copy_in(e, field_bytes, 4, false) ||
        !copy_in(e, reinterpret_cast<const char*>(r.words), static_cast<std::size_t>(len), swap) ||
        !copy_in(e, field_bytes, 4, false)) {
      return false;
    }
  }
  return true;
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
  const bool swap = swapped(e);
  if (bytes <= e.gsize - e.gfill) {
    char* at = e.gblock.data() + e.gfill;
    for (const WordRecord& r : records) at = put_record(at, r, swap);
    e.gfill += static_cast<std::size_t>(bytes);
    return kDone;
  }
  // The records fill the block, which is written whenever it is full, so
  // that every write is of whole blocks at offsets a whole number of
  // blocks into the output; whole blocks of a large record go out from
  // the caller's memory. A record too long for one length field is framed
  // as a chain of pieces, written with the block as it stands.
  bool ok = true;
  for (const WordRecord& r : records) {
    if (r.n > 0 && 4 * static_cast<std::uint64_t>(r.n) > kMaxSubrecord) ok = false;
  }
  ok = ok ? fill_blocks(e, records, swap) : write_out(e, records);
  if (!ok) return unit_fail(e, kErrWrite, handling, Cause::system);
  return kDone;
}

Outcome unit_gather_framed(std::int32_t unit, const char* at, std::size_t bytes,
                           Handling handling) {
  UnitEntry& e = unit_entry(unit);
  assert(e.gblock && !swapped(e));
  if (!copy_in(e, at, bytes, false)) return unit_fail(e, kErrWrite, handling, Cause::system);
  return kDone;
}

Outcome unit_gather_flush(std::int32_t unit, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  if (unit_settle_gathered(e) != kDone) return unit_fail(e, kErrWrite, handling, Cause::system);
  return kDone;
}

Outcome unit_settle_gathered(UnitEntry& e) {
  if (e.holding && unit_settle_held(e) != kDone) return kErrWrite;
  if (e.gfill == 0) return kDone;
  return write_out(e, {}) ? kDone : kErrWrite;
}

namespace {

// The unit's gathered block and what its write filter holds reach the
// system.
Outcome hand_over(UnitEntry& e) {
  if (unit_settle_gathered(e) != kDone) return kErrWrite;
  if (e.write_filter != nullptr && !e.write_filter->hand_over(e.fd)) return kErrWrite;
  return kDone;
}

}  // namespace

void units_flush_gathered(std::optional<std::int32_t> except) {
  for (const auto& e : unit_entries()) {
    if (e->number != except) hand_over(*e);
  }
}

void units_settle_gathered() {
  for (const auto& e : unit_entries()) {
    if (hand_over(*e) != kDone) {
      unit_fail(*e, kErrWrite, handle_none, Cause::system);
    }
  }
}

}  // namespace twine
