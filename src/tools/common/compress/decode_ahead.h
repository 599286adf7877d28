// A read filter whose decoding runs ahead of the unit: a worker decodes the
// file read after read into a ring of blocks, and each read of the
// unit takes the next block, lent rather than copied. The workers are a
// pool shared by every such filter, at most one per processor the process
// may use however many files are read; a file's blocks are decoded by one
// worker at a time, in order.
//
// Each block is what the filter that decodes on the unit's own thread would
// give for the same read (StreamDecoding does both): the same bytes, a
// failed read of the file (with its errno) or damage (with its reason) at
// the same place, the end at the same place, and the file's bytes read as
// of that block. After a failed read the worker waits until the unit reads
// again, as the unit's own thread would. Where no worker can be had (the
// system refuses a thread, or the process is exiting), the unit's thread
// decodes the next block itself.
#pragma once

#include <cstddef>
#include <memory>

#include "tools/common/compress/stream_decoding.h"
#include "unitio/stream_filter.h"

namespace twine {

// The memory of each filter's ring, in blocks the size of the unit's reads
// (two at least), unless set_decode_ahead_share() says otherwise.
inline constexpr std::size_t kAheadShare = std::size_t{2} << 20;

// The memory of the ring of each filter whose file is first read from now
// on: a program that reads many files at once gives each a share.
void set_decode_ahead_share(std::size_t bytes);

std::unique_ptr<ReadFilter> decode_ahead_filter(std::unique_ptr<StreamDecoding> decoding);

}  // namespace twine
