// The program's own coverage counters, so that a forked child can hand what
// it covered back to the fuzzer in its parent.
#pragma once

#include <cstdint>
#include <span>

namespace twine::fuzz {

// The inline 8-bit counters of the whole program (empty when none).
std::span<std::uint8_t> coverage_counters();

}  // namespace twine::fuzz
