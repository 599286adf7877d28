// Compressed files read and written through the unit layer's filters: a
// unit that reads gzip, xz and zstd files, recognised by their first bytes
// (never by their names), and a unit whose file is written compressed.
#pragma once

#include <cstdint>

#include "tools/common/compress/compression.h"

namespace twine {

// From now on every file connected to `unit` whose first bytes are those
// of a gzip, xz or zstd stream is read decompressed, frames and members
// one after another; damage in the stream is damage of the file. Worker
// threads decode ahead of the unit (decode_ahead.h).
void read_compressed(std::int32_t unit);

// read_compressed, decoding on the unit's own thread as it reads: the
// plain twin the threaded reading is held to.
void read_compressed_in_turn(std::int32_t unit);

// Writes the file now connected to `unit` compressed as `choice` says (not
// none), zstd and xz with `threads` worker threads (0: none), until the
// unit is closed. False when the library could not make the compressor.
// A worker thread encodes and writes behind the unit (write_behind.h).
bool write_compressed(std::int32_t unit, const CompressSpec& choice, int threads);

// write_compressed, encoding and writing on the unit's own thread as it
// writes: the plain twin the threaded writing is held to.
bool write_compressed_in_turn(std::int32_t unit, const CompressSpec& choice, int threads);

// Writes the file bound to `unit` from now on by a worker thread beside the
// unit's, its records as they are: the unit's writes are copies into
// memory, the system's writes are made meanwhile. False (the unit writing
// as before) when the worker's buffers cannot be had.
bool write_behind(std::int32_t unit);

// The worker threads a compressor is given when none are asked for: every
// processor the run may use.
int default_compress_threads();

}  // namespace twine
