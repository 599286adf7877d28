/*
 * Puts optional decoding and encoding between a unit and its descriptor, with all state kept in
 * the unit's UnitEntry. The first plain refill that yields bytes asks the filter maker once; a
 * filter it returns serves the later refills until unit_drop_read_filter removes it. Writes check
 * for a write filter on each call and otherwise go straight to the descriptor.
 */
#include "unitio/stream_filter.h"

#include <algorithm>

#include "unitio/sysio.h"
#include "unitio/unit_table.h"

namespace twine {

void unit_filter_reads(std::int32_t unit, ReadFilterMaker maker) {
  unit_entry(unit).filter_maker = maker;
}

std::string_view unit_read_filter_method(std::int32_t unit) {
  const UnitEntry& e = unit_entry(unit);
  return e.read_filter != nullptr ? e.read_filter->method() : std::string_view();
}

std::string unit_stream_damage(std::int32_t unit) {
  const UnitEntry& e = unit_entry(unit);
  return unit_stream_failed(e) ? e.read_filter->reason() : std::string();
}

std::size_t unit_read_filter_memory(std::int32_t unit) {
  const UnitEntry& e = unit_entry(unit);
  return e.read_filter != nullptr ? e.read_filter->memory() : 0;
}

std::int64_t unit_file_bytes_read(std::int32_t unit) {
  const UnitEntry& e = unit_entry(unit);
  return e.read_filter != nullptr ? e.read_filter->file_bytes_read() : unit_position(unit);
}

void unit_filter_writes(std::int32_t unit, std::unique_ptr<WriteFilter> filter) {
  unit_entry(unit).write_filter = std::move(filter);
}

void unit_drop_read_filter(UnitEntry& e) {
  e.read_filter.reset();
  e.ended_at_size = false;
  if (e.rbuf_own != nullptr) {
    // rbuf may still point into a block of the filter just destroyed, so the unit's own buffer
    // returns and the read-ahead is emptied.
    e.rbuf = e.rbuf_own;
    e.rbuf_own = nullptr;
    e.rpos = e.rlen = 0;
  }
  // The maker itself stays set, so the next file's first bytes are put to it again.
  e.filter_decided = false;
}

namespace {

// The filter's next bytes become the unit's read-ahead, in its own buffer
// or in the block the filter lends.
ssize_t filter_refill(UnitEntry& e) {
  // A non-null rbuf_own means rbuf is a lent block; the filter must be offered the unit's buffer,
  // not its own block.
  char* const own = e.rbuf_own != nullptr ? e.rbuf_own : e.rbuf;
  char* at = own;
  const ssize_t got = e.read_filter->read_lent(e.fd, own, e.read_ahead, at);
  e.rbuf = at;
  e.rbuf_own = at == own ? nullptr : own;
  return got;
}

}  // namespace

ssize_t unit_filtered_refill(UnitEntry& e, ssize_t (*read_plain)(UnitEntry&, char*, std::size_t)) {
  if (e.read_filter != nullptr) return filter_refill(e);
  ssize_t got = read_plain(e, e.rbuf, e.read_ahead);
  if (got <= 0 || e.filter_decided || e.filter_maker == nullptr) return got;
  // Set before the position test, so a file first read past its start is not asked about later
  // either.
  e.filter_decided = true;
  // Only a file's first bytes tell its encoding.
  if (e.position != 0) return got;
  // A pipe may give fewer bytes at first than the longest mark.
  while (static_cast<std::size_t>(got) < kFilterPeekBytes) {
    // Appends behind what came: 5 bytes, then 11, make 16 and end the loop.
    const ssize_t more = read_plain(e, e.rbuf + got, e.read_ahead - static_cast<std::size_t>(got));
    if (more < 0) return -1;
    if (more == 0) break;
    got += more;
  }
  std::unique_ptr<ReadFilter> filter = e.filter_maker(e.rbuf, static_cast<std::size_t>(got));
  if (filter == nullptr) return got;
  e.read_filter = std::move(filter);
  if (e.begin_only) {
    e.read_filter->begin(e.fd, e.read_ahead);
    // No decoded bytes are in rbuf yet, so this replaces a byte count.
    return kRefillBegun;
  }
  return filter_refill(e);
}

bool unit_put(UnitEntry& e, struct iovec* iov, int count) {
  if (e.write_filter != nullptr) return e.write_filter->write(e.fd, iov, count);
  return write_all(e.fd, iov, count);
}

[[gnu::hot]] bool unit_put_buffer(UnitEntry& e, const void* data, std::size_t size) {
  if (e.write_filter == nullptr) return write_buffer(e.fd, data, size);
  // The filter only reads the pieces it is given.
  struct iovec iov = {const_cast<void*>(data), size};
  return e.write_filter->write(e.fd, &iov, 1);
}

}  // namespace twine
