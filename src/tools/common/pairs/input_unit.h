// How the companions read their inputs: each file a unit connects to tells
// by its first bytes how it is to be read, its compression (gzip, xz,
// zstd, or none) and, from its first length field, its byte order, unless
// ZANT_ENDIAN names the unit.
#pragma once

#include <cstdint>

namespace twine {

// Called once for each unit that reads inputs, before its first read.
void read_as_the_file_shows(std::int32_t unit);

}  // namespace twine
