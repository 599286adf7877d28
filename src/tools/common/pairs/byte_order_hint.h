// Tells a file written in the other byte order from a damaged one, by its
// first length field, and names the ZANT_ENDIAN setting that reads it; or,
// where the field chose the order, says which order the file was read in.
#pragma once

#include <cstdint>
#include <string>

#include "unitio/framing.h"

namespace twine {

// When the first length field is not a label record's length (64 bytes) in
// the byte order `unit` reads it in, but is in the other order: what the
// file looks like and the setting that reads it on that unit, as
// "looks big-endian: ZANT_ENDIAN=big:12 reads it" (or little-endian and
// "little:12" for a unit that reads big-endian). For a unit that took its
// order from the field (unit_take_order_from_file()), that order instead:
// "read big-endian, the order its first length field shows". Empty
// otherwise, also when the field is not known.
std::string byte_order_hint(const FirstLength& first, std::int32_t unit);

// "big-endian" or "little-endian".
const char* byte_order_name(bool big_endian);

// Lets each file `unit` reads choose its byte order, unless ZANT_ENDIAN names
// the unit: a file whose first length field is a label record's length in
// the other order only is read in that order. Called before the first read.
void take_byte_order_from_file(std::int32_t unit);

// The order the file connected to `unit` is read in, "big-endian" or
// "little-endian", when its first length field chose it against the order
// set for the unit; empty otherwise (also before the first read).
std::string found_byte_order(std::int32_t unit);

// The same for the file connected to `unit`, from what its reads found.
std::string byte_order_hint(std::int32_t unit);

}  // namespace twine
