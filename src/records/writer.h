// Writes one record pair from a caller's record buffer to a unit.
#pragma once

#include <cstdint>

namespace twine {

// Writer status k.
enum WriteStatus : std::int32_t {
  kWritten = -2,      // everything was written
  kWriteFailed = 2,   // a write failed; the unit's last error says which
};

// Writes one record of the first max(length, 0) words of ibuf to unit nf.
void wrtbuf(std::int32_t nf, const std::int32_t* ibuf, std::int32_t length, bool& ok);

// Writes the pair in ibuf (imax words, label included) to unit nf in file
// form. The buffer is converted in place and restored before returning.
void fbufout(std::int32_t nf, std::int32_t* ibuf, std::int32_t imax, std::int32_t& k);

// fbufout into the unit's gathered output (unitio/gather.h): the pair is
// copied into the unit's block, or goes out with the block when it does not
// fit. A failed write of the block gives k = 2 as for fbufout.
void fbufout_gathered(std::int32_t nf, std::int32_t* ibuf, std::int32_t imax, std::int32_t& k);

}  // namespace twine
