// Room for many open files: the process's limit on open descriptors.
#pragma once

#include <cstdint>

namespace twine {

// Makes sure the process may hold `need` descriptors open at once, raising
// the soft limit (up to the hard one) when it is lower. Returns true when it
// may; otherwise false, with the most it may hold in `limit`.
bool make_room_for_files(std::uint64_t need, std::uint64_t& limit);

// The descriptors the process has open now: the standard streams, and any
// a caller left open for it (batch systems often do).
std::uint64_t open_descriptors();

}  // namespace twine
