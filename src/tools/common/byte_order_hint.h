// Tells a file written in the other byte order from a damaged one, by its
// first length field, and names the ZANT_ENDIAN setting that reads it.
#pragma once

#include <cstdint>
#include <string>

#include "unitio/framing.h"

namespace twine {

// When the first length field is not a label record's length (64 bytes) in
// the byte order `unit` reads it in, but is in the other order: what the
// file looks like and the setting that reads it on that unit, as
// "looks big-endian: ZANT_ENDIAN=big:12 reads it" (or little-endian and
// "little:12" for a unit that reads big-endian). Empty otherwise, also when
// the field is not known.
std::string byte_order_hint(const FirstLength& first, std::int32_t unit);

// The same for the file connected to `unit`, from what its reads found.
std::string byte_order_hint(std::int32_t unit);

}  // namespace twine
