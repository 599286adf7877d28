#include "unitio/in_place.h"

#include <cstring>

#include "unitio/record_vector.h"
#include "unitio/sysio.h"
#include "unitio/unit_table.h"

namespace twine {
namespace {

// A unit that transfers now in the given direction without being made
// ready first: what unit_ready would pass without doing anything.
bool ready(const UnitEntry& e, bool for_write) {
  return e.connected && !e.deferred && !(for_write && e.read_only) &&
         e.form == UnitForm::unformatted;
}

// Copies n bytes between memory that does not overlap, where
// half <= n <= 2 * half: the first `half` and the last `half`, which may
// overlap where they land. No loop and no call: the copy of a small pair
// is a few moves.
template <std::size_t half>
inline void copy_ends(char* to, const char* from, std::size_t n) {
  std::memcpy(to, from, half);
  std::memcpy(to + n - half, from + n - half, half);
}

// Copies the bytes of a small pair, or more: a pair of a few dozen bytes
// is copied here in a few moves; through the library's copy it would cost
// a call and the copy's choice of method, as much again as the copy.
void copy_bytes(char* to, const char* from, std::size_t bytes) {
  if (bytes >= 64 && bytes <= 128) {
    copy_ends<64>(to, from, bytes);
  } else if (bytes >= 32 && bytes < 64) {
    copy_ends<32>(to, from, bytes);
  } else {
    std::memcpy(to, from, bytes);
  }
}

}  // namespace

[[gnu::hot]] InPlaceBytes unit_in_place(std::int32_t unit) {
  UnitEntry& e = unit_entry(unit);
  // The first record of a file is read by the transfer, which keeps its
  // first length field and may turn the unit's byte order on it.
  if (!ready(e, false) || e.rbuf == nullptr || swapped(e) ||
      (e.position == 0 && !e.has_first_length)) {
    return {};
  }
  return {e.rbuf + e.rpos, e.rlen - e.rpos, e.position, &e};
}

[[gnu::hot]] void unit_consume_in_place(const InPlaceBytes& in, std::size_t bytes) {
  UnitEntry& e = *in.entry;
  e.touched = true;
  e.rpos += bytes;
  e.position += static_cast<std::int64_t>(bytes);
}

bool unit_gather_in_place(std::int32_t unit, const char* at, std::size_t bytes) {
  UnitEntry& e = unit_entry(unit);
  // (A unit without a block has no room either.)
  if (bytes > e.gsize - e.gfill || !e.gblock || !ready(e, true) || swapped(e)) return false;
  char* to = e.gblock.data() + e.gfill;
  e.gfill += bytes;
  copy_bytes(to, at, bytes);
  return true;
}

bool unit_gathers_in_place(std::int32_t unit) {
  const UnitEntry& e = unit_entry(unit);
  return e.gblock && ready(e, true) && !swapped(e);
}

[[gnu::hot]] bool unit_write_in_place(std::int32_t unit, const char* at, std::size_t bytes, Handling handling,
                         Outcome& outcome) {
  UnitEntry& e = unit_entry(unit);
  if (!ready(e, true) || swapped(e)) return false;
  // As unit_write_records: what the unit gathered first, the read-ahead
  // dropped, older data cut (each looked at here first: a pair a call, they
  // mostly have nothing to do); the position moves only once every byte is
  // out.
  const bool settled = (!e.holding && e.gfill == 0) || unit_settle_gathered(e) == kDone;
  const bool dropped = (e.rpos == e.rlen && e.read_at < 0) || unit_drop_read_ahead(e) == kDone;
  const bool cut = !e.truncate_on_write || unit_cut_before_write(e) == kDone;
  if (!settled || !dropped || !cut || !unit_put_buffer(e, at, bytes)) {
    outcome = unit_fail(e, kErrWrite, handling, Cause::system);
    return true;
  }
  e.position += static_cast<std::int64_t>(bytes);
  unit_after_write(e);
  outcome = kDone;
  return true;
}

}  // namespace twine
