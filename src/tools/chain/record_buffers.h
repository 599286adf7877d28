// The memory of twine-chain's inputs: each input's record buffer and small
// buffer, and the share of read-ahead each is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "merge/input.h"
#include "unitio/sysio.h"

namespace twine {

// The read-ahead of each of `inputs` read at once: a share of a budget
// for them all, from one page to 128 KiB.
std::size_t chain_read_ahead_share(std::size_t inputs);

// The ring a compressed input is decoded ahead into, for each of `inputs`
// read at once: a share of a budget for them all, at most 2 MiB (each
// ring holds two of its unit's reads at least).
std::size_t chain_decode_ahead_share(std::size_t inputs);

// The record buffers and small buffers of the inputs: fresh, zero pages.
// The small buffers are made ready at once; a record buffer takes memory
// only as far as a pair fills it.
class RecordBuffers {
 public:
  // Buffers for n inputs, in place of any held before (which are given
  // back): fresh and zero, as a merge expects its inputs' buffers to be
  // before their first reads. False when the memory cannot be had.
  bool allocate(std::size_t n);

  // Input k reading into its buffers.
  Input input(std::size_t k, std::int32_t unit) const;

 private:
  PageBuffer small_;
  std::vector<PageBuffer> blocks_;
  std::vector<std::int32_t*> buffers_;
};

}  // namespace twine
