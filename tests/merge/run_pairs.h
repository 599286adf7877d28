// The pairs of a run that a merge gives out by their file bytes (PairRun),
// one by one, as the tests list pairs given out.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "merge/input.h"
#include "records/label.h"
#include "records/words.h"

namespace twine::test {

// One pair of a run given by its bytes (PairRun), as the listing shows a
// pair given out: its words and keys as the reader would have stored them,
// read back from its file bytes (in the host's byte order, the writer's
// form), and those bytes.
struct RunPair {
  std::int32_t len = 0;
  std::int32_t step = 0, name = 0, level = 0;
  const char* at = nullptr;
  std::size_t size = 0;
};

inline std::int32_t file_word(const char* at) {
  std::int32_t w = 0;
  std::memcpy(&w, at, sizeof w);
  return w;
}

inline std::vector<RunPair> run_pairs(const PairRun& run) {
  std::vector<RunPair> pairs;
  const char* at = run.bytes.at;
  const char* const end = at + run.bytes.size;
  while (at < end) {
    RunPair p;
    const std::int32_t data_bytes = file_word(at + 72);
    p.len = kLabelWords + data_bytes / 4;
    p.step = file_word(at + 16);
    // Text is stored as a big-endian integer.
    const std::int32_t name = file_word(at + 20);
    p.name = lendian() ? static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(name)))
                       : name;
    p.level = file_word(at + 32);
    p.at = at;
    p.size = 80 + static_cast<std::size_t>(data_bytes);
    pairs.push_back(p);
    at += p.size;
  }
  return pairs;
}

}  // namespace twine::test
