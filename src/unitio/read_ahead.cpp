#include "unitio/units.h"

#include <unistd.h>

#include <algorithm>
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

void units_set_read_ahead(std::span<const std::int32_t> units, std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  bytes = std::max(kPage, (bytes + kPage - 1) / kPage * kPage);
  PageBuffer pool;
  // Without the pool each unit makes its own buffer at its first read.
  if (units.empty() || !pool.allocate_large(bytes * units.size())) return;
  pool.populate(0, pool.size());
  for (std::size_t k = 0; k < units.size(); ++k) {
    UnitEntry& e = unit_entry(units[k]);
    if (e.rbuf != nullptr) continue;  // in use: its bytes are the file's next ones
    e.read_ahead = bytes;
    e.rbuf = pool.data() + k * bytes;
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
  if (::lseek(e.fd, e.position, SEEK_SET) < 0) return kErrWrite;
  return kDone;
}

}  // namespace twine
