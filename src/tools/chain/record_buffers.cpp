#include "tools/chain/record_buffers.h"

#include <algorithm>

namespace twine {
namespace {

// The read-ahead of all inputs together: each input gets its share, from
// one page to 128 KiB. Filling a fresh page costs the system far more the
// first time than a read call does (in a virtual machine, several read
// calls' worth), so with small pages many inputs of small records do better
// with a page each and more reads. Large pages are made ready 2 MiB at a
// time, one fault each: with them, shares that take a small file in one or
// two reads cost less than the reads they save (at 4,096 inputs, 8 KiB
// shares took 0.93 of the time of 4 KiB ones; 16 KiB no less than 8). A
// file smaller than its share gets only its size (units_set_read_ahead).
constexpr std::size_t kReadAheadBudget = std::size_t{2} << 20;
constexpr std::size_t kReadAheadBudgetLarge = std::size_t{32} << 20;

// What the compressed inputs read at once may hold decoded ahead of the
// merge. A ring deeper than the pairs the merge takes from an input at a
// turn lets the other inputs' workers decode while it takes them.
constexpr std::size_t kDecodeAheadBudget = std::size_t{32} << 20;
constexpr std::size_t kDecodeAheadMost = std::size_t{2} << 20;

// Record buffers handed out in blocks of this many: one mapping of the
// system's for each block rather than for each input (a thousand mappings
// made and undone cost more than a small merge), yet no single request so
// large that the system refuses it while smaller ones would do.
constexpr std::size_t kBuffersPerBlock = 64;

// Each buffer starts on a page of its own.
constexpr std::size_t kBufferStride =
    (std::size_t{kBufferWords} * sizeof(std::int32_t) + 4095) / 4096 * 4096;

// Words of each input's small buffer: a pair of a small grid, a station
// value or an area mean, label included. Together they take a few pages
// made ready in one call, where the first page of each record buffer would
// cost one of its own (and a page of the system's tables to map it) and,
// visited in turn with hundreds of others, miss the processor's caches.
constexpr std::int32_t kSmallWords = 256;

}  // namespace

std::size_t chain_read_ahead_share(std::size_t inputs) {
  const std::size_t budget = large_pages_offered() ? kReadAheadBudgetLarge : kReadAheadBudget;
  return std::clamp<std::size_t>(budget / std::max<std::size_t>(inputs, 1), 4 << 10, 128 << 10);
}

std::size_t chain_decode_ahead_share(std::size_t inputs) {
  return std::min(kDecodeAheadMost, kDecodeAheadBudget / std::max<std::size_t>(inputs, 1));
}

bool RecordBuffers::allocate(std::size_t n) {
  blocks_.clear();
  buffers_.clear();
  const std::size_t small_bytes = std::size_t{kSmallWords} * sizeof(std::int32_t);
  // On large pages where the system gives them, as the read-ahead pool: the
  // buffers of thousands of inputs made ready at a fifth of the cost of
  // small pages, and visited in turn through a few entries of the
  // processor's address cache instead of one a page.
  const std::size_t small_total = n * small_bytes;
  if (!(large_pages_offered() ? small_.allocate_large(small_total) : small_.allocate(small_total))) {
    return false;
  }
  small_.populate(0, small_.size());
  for (std::size_t k = 0; k < n; k += kBuffersPerBlock) {
    const std::size_t count = std::min(kBuffersPerBlock, n - k);
    PageBuffer& block = blocks_.emplace_back();
    if (!block.allocate(count * kBufferStride)) return false;
    for (std::size_t i = 0; i < count; ++i) {
      buffers_.push_back(reinterpret_cast<std::int32_t*>(block.data() + i * kBufferStride));
    }
  }
  return true;
}

Input RecordBuffers::input(std::size_t k, std::int32_t unit) const {
  auto* small = reinterpret_cast<std::int32_t*>(small_.data()) + k * std::size_t{kSmallWords};
  return Input{unit, buffers_[k], small, kSmallWords};
}

}  // namespace twine
