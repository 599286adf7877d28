#include "unitio/framing.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "unitio/record_vector.h"
#include "unitio/sysio.h"
#include "unitio/unit_table.h"

namespace twine {
namespace {

// Data of a record at least this long is read straight into the caller's
// memory; the read-ahead buffer then only catches a short tail (the trailing
// length and what follows it). Deciding by the size of the record, not by
// what is left when the buffer runs dry, matters: a 128 KiB refill in the
// middle of a large record would swallow most of the next one and every
// later record would be copied through the buffer.
constexpr std::size_t kDirectRead = 16 * 1024;
constexpr std::size_t kDirectTail = 1024;

std::size_t buffered(const UnitEntry& e) { return e.rlen - e.rpos; }

// One read of at most `size` bytes where the unit's reads go on: at the
// descriptor's offset, or by position (see UnitEntry::read_at).
ssize_t read_on(UnitEntry& e, char* into, std::size_t size) {
  if (e.read_at < 0) return read_available(e.fd, into, size);
  const ssize_t got = read_available_at(e.fd, into, size, e.read_at);
  if (got > 0) e.read_at += got;
  return got;
}

// read_split where the unit's reads go on, as read_on.
ssize_t read_split_on(UnitEntry& e, struct iovec first, struct iovec second, std::size_t need) {
  const ssize_t got = read_split(e.fd, first, second, need, e.read_at);
  if (got > 0 && e.read_at >= 0) e.read_at += got;
  return got;
}

// Refills the empty read-ahead buffer with what one read gives. Returns the
// bytes now buffered (0 at end of file) or -1 on an error.
ssize_t refill(UnitEntry& e) {
  e.rpos = e.rlen = 0;
  if (e.ended_at_size) return 0;
  const ssize_t got = e.filter_maker == nullptr ? read_on(e, e.rbuf, e.read_ahead)
                                                : unit_filtered_refill(e, read_on);
  if (got > 0) e.rlen = static_cast<std::size_t>(got);
  return got;
}

// How a piece of the file was taken: whole, cut short by the end of the
// file, or not at all because a read call failed.
enum class Took { whole, file_ended, read_failed, stream_damaged };

// What a refill that gave -1 was: damage the read filter found in the
// stream, or a read call that failed.
Took refill_failure(const UnitEntry& e) {
  return unit_stream_failed(e) ? Took::stream_damaged : Took::read_failed;
}

// Stores the next `count` bytes of the file at `dest` (nullptr: passes over
// them). With `direct`, bytes not yet buffered go straight to `dest` in one
// transfer that also refills a short read-ahead tail.
Took take(UnitEntry& e, char* dest, std::uint64_t count, bool direct) {
  while (count > 0) {
    if (buffered(e) == 0) {
      // A file read through a filter gives its bytes only through it.
      if (dest != nullptr && direct && e.read_filter == nullptr) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, SSIZE_MAX));
        const ssize_t got = read_split_on(e, {dest, want}, {e.rbuf, kDirectTail}, want);
        if (got < 0) return Took::read_failed;
        if (static_cast<std::size_t>(got) < want) return Took::file_ended;
        e.rpos = 0;
        e.rlen = static_cast<std::size_t>(got) - want;
        dest += want;
        count -= want;
        continue;
      }
      const ssize_t got = refill(e);
      if (got < 0) return refill_failure(e);
      if (got == 0) return Took::file_ended;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffered(e)));
    if (dest != nullptr) {
      std::memcpy(dest, e.rbuf + e.rpos, n);
      dest += n;
    }
    e.rpos += n;
    count -= n;
  }
  return Took::whole;
}

// Reads one 4-byte length field.
Took take_length(UnitEntry& e, std::int32_t& value) {
  const Took took = take(e, reinterpret_cast<char*>(&value), sizeof value, false);
  if (took == Took::whole && swapped(e)) value = swap_word(value);
  return took;
}

// Keeps the file's first length field, given as read (in the host's order),
// as its bytes lie in the file.
void keep_first_length(UnitEntry& e, std::int32_t value) {
  const std::int32_t raw = swapped(e) ? swap_word(value) : value;
  std::memcpy(e.first_length.data(), &raw, sizeof raw);
  e.has_first_length = true;
}

// For a unit that lets the file choose its byte order: turns the order when
// the file's first length field, `value` as read, is the expected length in
// the other order alone. Returns the field in the order now used.
std::int32_t choose_order(UnitEntry& e, std::int32_t value) {
  if (!e.order_from_file || value == e.order_length) return value;
  const std::int32_t other = swap_word(value);
  if (other != e.order_length) return value;
  e.big_endian = !e.big_endian;
  e.order_found = !e.order_found;
  return other;
}

// Error 39 for a record that could not be taken whole: from the system when
// a read call failed, from the content when the file ended inside it.
Outcome read_failure(UnitEntry& e, Took took, Handling handling) {
  return unit_fail(e, kErrRead, handling,
                   took == Took::read_failed ? Cause::system : Cause::other);
}

// The usual case for small records: a record of one piece that lies whole
// in the read-ahead buffer, taken with one copy. Returns false, taking
// nothing, when the record is not such a one. With `trail`, its trailing
// length field is stored there.
[[gnu::always_inline]] inline bool take_buffered_record(UnitEntry& e, char* dest,
                                                        std::uint64_t want, std::uint64_t& stored,
                                                        std::uint64_t& consumed,
                                                        std::int32_t* trail = nullptr) {
  if (buffered(e) < 8) return false;
  const char* at = e.rbuf + e.rpos;
  std::int32_t lead = 0;
  std::memcpy(&lead, at, sizeof lead);
  if (swapped(e)) lead = swap_word(lead);
  if (lead < 0 || static_cast<std::size_t>(lead) > buffered(e) - 8) return false;
  const auto len = static_cast<std::uint64_t>(lead);
  stored = std::min(len, want);
  if (stored > 0) std::memcpy(dest, at + 4, static_cast<std::size_t>(stored));
  if (trail != nullptr) {
    std::memcpy(trail, at + 4 + len, sizeof *trail);
    if (swapped(e)) *trail = swap_word(*trail);
  }
  consumed = len + 8;
  e.rpos += static_cast<std::size_t>(consumed);
  return true;
}

}  // namespace

Outcome unit_write_records(std::int32_t unit, std::span<const WordRecord> records,
                           Handling handling) {
  UnitEntry& e = unit_entry(unit);
  if (Outcome err = unit_ready(e, UnitForm::unformatted, true, handling); err != kDone) return err;
  if (records.empty()) return kDone;  // nothing written, so nothing cut either
  if (unit_settle_gathered(e) != kDone || unit_drop_read_ahead(e) != kDone ||
      unit_cut_before_write(e) != kDone) {
    return unit_fail(e, kErrWrite, handling, Cause::system);
  }
  RecordVector vec(e);
  bool ok = true;
  for (const WordRecord& r : records) {
    if (!(ok = vec.add(r))) break;
  }
  ok = ok && vec.flush();
  e.position += static_cast<std::int64_t>(vec.written());
  if (!ok) return unit_fail(e, kErrWrite, handling, Cause::system);
  unit_after_write(e);
  return kDone;
}

Outcome unit_write_words(std::int32_t unit, const std::int32_t* words, std::int32_t n,
                         Handling handling) {
  const WordRecord record{words, n};
  return unit_write_records(unit, std::span(&record, 1), handling);
}

namespace {

// Before a record is read: the unit ready to read, its read-ahead buffer
// made, and bytes in it. kDone, or the error or end of file handled as
// `handling` says.
Outcome start_record(UnitEntry& e, Handling handling) {
  if (!e.regular) units_settle_held_before_waiting();
  if (Outcome err = unit_ready(e, UnitForm::unformatted, false, handling); err != kDone) return err;
  // Fresh pages that take memory only once filled: a unit that reads large
  // records straight into the caller's memory only ever touches the start
  // of its buffer, and a run may read a thousand units.
  if (e.rbuf == nullptr) {
    if (e.read_ahead == 0) e.read_ahead = kReadAhead;
    if (!e.rbuf_pages.allocate(e.read_ahead)) return unit_fail(e, kErrRead, handling, Cause::system);
    e.rbuf = e.rbuf_pages.data();
  }
  const bool first = !e.touched && e.position == 0 && e.read_at < 0;
  e.touched = true;

  // At a record boundary with no byte left: end of file.
  if (buffered(e) == 0) {
    const ssize_t got = refill(e);
    if (got == kRefillBegun) return kDone;
    if (got < 0) {
      return unit_fail(e, kErrRead, handling,
                       unit_stream_failed(e) ? Cause::other : Cause::system);
    }
    if (first) {
      e.ended_at_size = e.read_only && e.regular && e.read_filter == nullptr &&
                        got == e.opened_size && static_cast<std::size_t>(got) < e.read_ahead;
    }
    if (got == 0) return unit_end(e, handling);
  }
  return kDone;
}

}  // namespace

Outcome unit_read_ahead_now(std::int32_t unit, Handling handling) {
  return start_record(unit_entry(unit), handling);
}

Outcome unit_read_ahead_begin(std::int32_t unit, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  e.begin_only = true;
  const Outcome outcome = start_record(e, handling);
  e.begin_only = false;
  return outcome;
}

Outcome unit_read_words(std::int32_t unit, std::int32_t* words, std::int32_t n, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  if (Outcome err = start_record(e, handling); err != kDone) return err;

  // Only the first record's leading length: a read that failed there
  // leaves the position at 0 with later bytes next.
  const bool file_start = e.position == 0 && !e.has_first_length;
  const std::uint64_t want = n > 0 ? 4u * static_cast<std::uint64_t>(n) : 0u;
  char* dest = reinterpret_cast<char*>(words);
  std::uint64_t stored = 0;
  std::uint64_t consumed = 0;
  // The file's first record takes the loop below, which keeps its length.
  bool more = file_start || !take_buffered_record(e, dest, want, stored, consumed);
  while (more) {
    std::int32_t lead = 0;
    std::int32_t trail = 0;
    if (const Took t = take_length(e, lead); t != Took::whole) return read_failure(e, t, handling);
    if (file_start && consumed == 0) {
      keep_first_length(e, lead);
      lead = choose_order(e, lead);
    }
    // The most negative length has no magnitude: no writer produces it.
    if (lead == INT32_MIN) return unit_fail(e, kErrRead, handling);
    more = lead < 0;
    const std::uint64_t len = static_cast<std::uint64_t>(lead < 0 ? -static_cast<std::int64_t>(lead) : lead);
    const std::uint64_t into = std::min(len, want - stored);
    const bool direct = into >= kDirectRead;
    Took t = take(e, dest + stored, into, direct);
    if (t == Took::whole) t = take(e, nullptr, len - into, false);
    if (t == Took::whole) t = take_length(e, trail);
    if (t != Took::whole) return read_failure(e, t, handling);
    stored += into;
    consumed += len + 8;
  }
  e.position += static_cast<std::int64_t>(consumed);
  if (swapped(e)) {
    for (std::uint64_t i = 0; i < stored / 4; ++i) words[i] = swap_word(words[i]);
  }
  if (stored < want) return unit_fail(e, kErrShortRecord, handling);
  return kDone;
}

FirstLength unit_first_length(std::int32_t unit) {
  const UnitEntry& e = unit_entry(unit);
  return {e.has_first_length, e.first_length, e.big_endian, e.order_found};
}

}  // namespace twine

namespace twine {
namespace {

// The rest of a record at least this long, when the read-ahead does not
// hold it, is passed over on a regular file by position: one short read at
// the offset beyond it instead of reading it. Less is read and dropped,
// which costs no more.
constexpr std::uint64_t kPassByPosition = kDirectRead;

// What is read after a record passed over: its trailing length, then the
// next pair's label record and its data record's leading length (80 bytes
// at most), and a small data record whole. Each byte more is one the
// processor fetches from memory: the pages of a file passed over are not
// in its caches.
constexpr std::size_t kPassTail = 256;

// Passes over the next `count` bytes of the file without storing them.
Took pass_bytes(UnitEntry& e, std::uint64_t count) {
  // Decided on the whole count, as for a direct read: a large record whose
  // last few bytes the buffer lacks is passed over by position too, since a
  // refill there would read most of the next record, and the one after it
  // would then again lack a few bytes.
  const bool by_position = e.regular && e.read_filter == nullptr && count >= kPassByPosition;
  const std::uint64_t held = std::min<std::uint64_t>(count, buffered(e));
  e.rpos += static_cast<std::size_t>(held);
  count -= held;
  if (count == 0) return Took::whole;
  if (!by_position) return take(e, nullptr, count, false);
  e.rpos = e.rlen = 0;
  e.ended_at_size = false;
  if (e.read_at >= 0) {
    e.read_at += static_cast<std::int64_t>(count);
  } else {
    // The first pass of the unit learns the offset from the seek; a
    // descriptor the unit shares (a standard stream) keeps seeking, so that
    // its offset is always where the reads stand.
    const off_t beyond = ::lseek(e.fd, static_cast<off_t>(count), SEEK_CUR);
    if (beyond < 0) return Took::read_failed;
    if (!e.standard) e.read_at = beyond;
  }
  // A full read-ahead here would read most of the next large record too. A
  // file that ends before is found by the read of the trailing length.
  const ssize_t got = read_on(e, e.rbuf, std::min(kPassTail, e.read_ahead));
  if (got < 0) return Took::read_failed;
  e.rlen = static_cast<std::size_t>(got);
  return Took::whole;
}

// True when a piece's trailing length field fits its leading one: the same
// value for a record of one piece; the same size for a piece of a chain,
// whose writers mark the continuation on either field.
bool lengths_fit(std::int32_t lead, std::int32_t trail, bool only_piece) {
  if (only_piece) return trail == lead;
  if (trail == INT32_MIN) return false;
  return (trail < 0 ? -trail : trail) == (lead < 0 ? -lead : lead);
}

}  // namespace

Outcome unit_take_record(std::int32_t unit, std::int32_t* words, std::int32_t n,
                         RecordFrame& frame, Handling handling) {
  frame = RecordFrame{};
  UnitEntry& e = unit_entry(unit);
  const std::uint64_t want = words != nullptr && n > 0 ? 4u * static_cast<std::uint64_t>(n) : 0u;
  char* dest = reinterpret_cast<char*>(words);
  std::uint64_t stored = 0;
  std::uint64_t consumed = 0;
  // The usual case, tried before anything else: a unit already reading (its
  // file's first length kept) and a small record whole in its read-ahead
  // buffer, which goes with one copy. The file's first record takes the
  // loop below, which keeps its length.
  std::int32_t buffered_trail = 0;
  bool more = !(e.connected && !e.deferred && e.rbuf != nullptr && e.has_first_length &&
                take_buffered_record(e, dest, want, stored, consumed, &buffered_trail));
  if (more) {
    if (Outcome err = start_record(e, handling); err != kDone) return err;
  } else {
    e.touched = true;
  }
  const bool file_start = e.position == 0 && !e.has_first_length;
  if (!more) {
    frame.bytes = static_cast<std::int64_t>(consumed) - 8;
    if (buffered_trail != static_cast<std::int32_t>(frame.bytes)) {
      frame.lengths_agree = false;
      frame.lead = static_cast<std::int32_t>(frame.bytes);
      frame.trail = buffered_trail;
    }
  }
  while (more) {
    std::int32_t lead = 0;
    std::int32_t trail = 0;
    if (const Took t = take_length(e, lead); t != Took::whole) return read_failure(e, t, handling);
    if (file_start && consumed == 0) {
      keep_first_length(e, lead);
      lead = choose_order(e, lead);
    }
    if (lead == INT32_MIN) return unit_fail(e, kErrRead, handling);
    const bool only_piece = consumed == 0 && lead >= 0;
    more = lead < 0;
    const std::uint64_t len = static_cast<std::uint64_t>(lead < 0 ? -static_cast<std::int64_t>(lead) : lead);
    const std::uint64_t into = std::min(len, want - stored);
    Took t = into == 0 ? Took::whole : take(e, dest + stored, into, into >= kDirectRead);
    if (t == Took::whole) t = pass_bytes(e, len - into);
    if (t == Took::whole) t = take_length(e, trail);
    if (t != Took::whole) return read_failure(e, t, handling);
    if (frame.lengths_agree && !lengths_fit(lead, trail, only_piece)) {
      frame.lengths_agree = false;
      frame.lead = lead;
      frame.trail = trail;
    }
    stored += into;
    consumed += len + 8;
    frame.bytes += static_cast<std::int64_t>(len);
  }
  e.position += static_cast<std::int64_t>(consumed);
  frame.taken = static_cast<std::int64_t>(consumed);
  if (swapped(e)) {
    for (std::uint64_t i = 0; i < stored / 4; ++i) words[i] = swap_word(words[i]);
  }
  if (stored < want) return unit_fail(e, kErrShortRecord, handling);
  return kDone;
}

}  // namespace twine
