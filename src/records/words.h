// Host properties and the word utilities the record layout relies on.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

namespace twine {

// Integer words per 64-bit file word (machine) and per default floating word
// (intsize). Filled at start-up, constant afterwards.
struct MachTyp {
  std::int32_t machine = 0;
  std::int32_t intsize = 0;
};

extern MachTyp machtyp;

// True on a little-endian host.
constexpr bool lendian() { return std::endian::native == std::endian::little; }

// 1 when an integer word is 8 bytes wide, 2 when it is 4 bytes wide.
std::int32_t me32o64();

// 1 when the default floating word is as wide as the integer word, else 2.
std::int32_t inteflt();

// The character word for four characters: an integer word whose bytes in
// memory are the characters in reading order. The first call fills machtyp.
std::int32_t nc4to8(std::string_view cho4);

// Fills machtyp if nothing has filled it yet (it is filled by the first
// nc4to8 call). Routines that may run before any name conversion call this
// before they read machtyp.
void ensure_machtyp();

// Reverses the bytes of `ix` in place; nbytes is 4 on this host. Only
// 4-byte words exist here; a request for 8 bytes has no meaning and leaves
// the word alone.
inline void reverse(std::int32_t& ix, int nbytes) {
  if (nbytes != 4) return;
  ix = static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(ix)));
}

}  // namespace twine
