#include "unitio/units.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "unitio/sysio.h"
#include "unitio/unit_table.h"

namespace twine {
namespace {

// The memory of the read-ahead buffers set up for many units at once; part
// of the unit table, and like it never given back before the process ends.
std::vector<PageBuffer>& read_ahead_pools() {
  static auto* const pools = new std::vector<PageBuffer>;
  return *pools;
}

}  // namespace

// The read-ahead a unit is given out of a share of `bytes` (whole pages): a
// regular file smaller than the share, whole, rounded up to a cache line:
// one read takes it, and the next finds its end, as with the whole share.
// Memory made ready for bytes no read fills costs time for nothing, on each
// of a thousand small inputs: zeroing fresh pages took most of the start of
// a merge of 4,096 files of a kilobyte each, at a page a file. (A kilobyte
// at least: a compressed file decodes to more than its size, through the
// read-ahead.)
std::size_t share_for(const UnitEntry& e, std::size_t bytes) {
  constexpr std::size_t kLine = 64;
  constexpr std::size_t kLeast = 1024;
  if (e.opened_size < 0 || static_cast<std::uint64_t>(e.opened_size) >= bytes) return bytes;
  const auto size = static_cast<std::size_t>(e.opened_size);
  return std::min(bytes, std::max(kLeast, (size + kLine - 1) / kLine * kLine));
}

void units_set_read_ahead(std::span<const std::int32_t> units, std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  bytes = std::max(kPage, (bytes + kPage - 1) / kPage * kPage);
  std::size_t total = 0;
  for (std::int32_t unit : units) total += share_for(unit_entry(unit), bytes);
  PageBuffer pool;
  // Without the pool each unit makes its own buffer at its first read.
  if (units.empty() || !pool.allocate_large(total)) return;
  pool.populate(0, pool.size());
  std::size_t at = 0;
  for (std::int32_t unit : units) {
    UnitEntry& e = unit_entry(unit);
    const std::size_t share = share_for(e, bytes);
    // A unit in use keeps its buffer: its bytes are the file's next ones.
    if (e.rbuf == nullptr) {
      e.read_ahead = share;
      e.rbuf = pool.data() + at;
    }
    at += share;
  }
  read_ahead_pools().push_back(std::move(pool));
}

void unit_hand_read_ahead(std::int32_t from, std::int32_t to) {
  UnitEntry& f = unit_entry(from);
  UnitEntry& t = unit_entry(to);
  if (f.connected || f.rbuf == nullptr || t.rbuf != nullptr) return;
  t.rbuf = f.rbuf;
  t.rbuf_pages = std::move(f.rbuf_pages);
  t.read_ahead = f.read_ahead;
  t.rpos = t.rlen = 0;
  f.rbuf = nullptr;
  f.read_ahead = 0;
  f.rpos = f.rlen = 0;
}

Outcome unit_drop_read_ahead(UnitEntry& e) {
  if (e.rpos == e.rlen && e.read_at < 0) return kDone;
  e.rpos = e.rlen = 0;
  e.read_at = -1;
  e.ended_at_size = false;
  if (::lseek(e.fd, e.position, SEEK_SET) < 0) return kErrWrite;
  return kDone;
}

}  // namespace twine
