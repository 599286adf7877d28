// What reading an input of twine-chain costs in memory beyond its record
// buffers and its share of read-ahead: the decoder of a compressed input,
// whose window its frames ask for. Measured from the input's first bytes,
// which a regular file gives at once; the merge plans its passes so that
// the inputs open at once fit the memory budget (--memory).
#pragma once

#include <cstdint>

namespace twine {

// The memory of the decoder that reads the input bound to `unit`, once its
// read-ahead is filled (the first read the merge would make anyway); 0 for
// a plain input, and for one that is not a regular file (a pipe, standard
// input), whose bytes cannot be read before the merge takes them.
std::uint64_t input_memory(std::int32_t unit);

// Begins that first read: a compressed input's first bytes are decoded
// ahead meanwhile, so that the inputs begun one after another, then
// measured, are decoded at once rather than each waited for in turn.
void input_memory_begin(std::int32_t unit);

}  // namespace twine
