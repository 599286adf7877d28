#include "unitio/held_lines.h"

#include "unitio/sysio.h"
#include "unitio/unit_table.h"

namespace twine {
namespace {

// The unit holding lines, if any: a run holds the lines of its listing only.
UnitEntry* holder = nullptr;

}  // namespace

void unit_hold_lines(std::int32_t unit, std::size_t expected) {
  UnitEntry& e = unit_entry(unit);
  e.holding = true;
  e.held.reserve(e.held.size() + expected);
  holder = &e;
}

Outcome unit_release_lines(std::int32_t unit, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  if (unit_settle_held(e) != kDone) return unit_fail(e, kErrWrite, handling, Cause::system);
  return kDone;
}

Outcome unit_settle_held(UnitEntry& e) {
  e.holding = false;
  if (holder == &e) holder = nullptr;
  if (e.held.empty()) return kDone;
  std::string lines;
  lines.swap(e.held);  // what could not be written is not written again
  if (unit_cut_before_write(e) != kDone || !write_bytes(e.fd, lines.data(), lines.size())) {
    return kErrWrite;
  }
  e.position += static_cast<std::int64_t>(lines.size());
  unit_after_write(e);
  return kDone;
}

}  // namespace twine

namespace twine {

void units_settle_held_before_waiting() {
  UnitEntry* e = holder;
  if (e != nullptr && unit_settle_held(*e) != kDone) {
    unit_fail(*e, kErrWrite, handle_none, Cause::system);
  }
}

}  // namespace twine
