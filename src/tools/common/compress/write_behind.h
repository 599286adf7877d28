// A write filter that compresses and writes behind the unit, in two stages
// of two buffers each: what the unit writes is copied into a buffer of the
// encoding stage, whose worker encodes each full one while the unit's
// thread fills the other; the encoder makes its bytes straight in the
// buffers of the writing stage, whose worker writes each full one to the
// file. The merge, the encoder and the writes go on side by side; the
// compressed stream is the one the encoder makes of the same bytes on the
// unit's thread.
//
// A failure behind (a write the system refused, the library) is the
// failure of the unit's next write, or of the stream's finish, with the
// system's reason (EIO for the library's); a write refused for a pipe
// whose reader has gone raises SIGPIPE on the unit's thread then, and one
// past the limit on file size SIGXFSZ, as the write would have there. A
// stage starts its worker with its first full buffer; where none can be
// had, the thread that fills it takes each buffer itself. Both workers
// block every signal and are stopped and waited for at the filter's end
// and at exit; the plain filter's bytes are also handed over before a
// report (WriteFilter::hand_over).
#pragma once

#include <cstddef>
#include <memory>

#include "tools/common/compress/compression.h"
#include "unitio/stream_filter.h"

namespace twine {

// The size of each of the encoding stage's two buffers; the writing
// stage's are a quarter of it.
inline constexpr std::size_t kBehindBuffer = std::size_t{4} << 20;

// A filter that writes `choice` (not none), zstd and xz with `threads` worker
// threads of the library (0: none), its encoding stage's buffers of
// `buffer` bytes; nullptr when the library could make no encoder.
std::unique_ptr<WriteFilter> write_behind_filter(const CompressSpec& choice, int threads,
                                                 std::size_t buffer = kBehindBuffer);

// The size of each of a plain filter's two buffers.
inline constexpr std::size_t kPlainBehindBuffer = std::size_t{512} << 10;

// A filter that writes the unit's bytes as they are, behind it: they are
// copied into one of two buffers of `buffer` bytes, which a worker writes
// to the file while the unit fills the other; failures are told as above.
// nullptr when it cannot be had.
std::unique_ptr<WriteFilter> plain_behind_filter(std::size_t buffer = kPlainBehindBuffer);

}  // namespace twine
