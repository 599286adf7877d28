// Record framing of the files the benchmark reads back: label records of 64
// bytes alternating with data records, every record framed by equal leading
// and trailing 4-byte lengths (host order).
#pragma once

#include <cstdint>

namespace bench {

// Length in bytes of the pair that starts at `p`, framing included, given
// that `avail` bytes are at hand there: 0 when those bytes end before the
// pair does, -1 when the framing is wrong.
std::int64_t pair_length(const char* p, std::uint64_t avail);

}  // namespace bench
