// The first pass of the fuzz targets that read packed-record files: the
// labels the reader could reach, checked before the reader sees the file.
//
// A label whose packing density lies outside -32..32 ends the process in the
// length check, as it must; a fuzz target must not end. The first pass
// walks the file record by record exactly as the reader will (label record,
// then one data record, and so on) and rejects the file when a label the
// reader could reach has such a density. It goes on past records the reader
// would stop at, so it may reject more than needed, never less; and since it
// reads with the same unit layer it is itself part of what is fuzzed.
#pragma once

#include <cstdint>

namespace twine::fuzz {

// Reads unit `unit` (connected to the file, at its start) to its end or to
// the first record it cannot read; false when a label the reader may reach
// would end the process. Reads data records with a buffer of exactly the
// words asked for, so that a transfer storing one word too many is caught.
bool labels_acceptable(std::int32_t unit);

}  // namespace twine::fuzz
