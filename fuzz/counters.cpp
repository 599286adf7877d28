// Built without coverage instrumentation (see CMakeLists.txt): every
// instrumented file declares these section bounds itself, and one more
// declaration in such a file would leave the fuzzer's counters unset.
#include "counters.h"

extern "C" {
extern std::uint8_t __start___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
extern std::uint8_t __stop___sancov_cntrs[] __attribute__((weak, visibility("hidden")));
}

namespace twine::fuzz {

std::span<std::uint8_t> coverage_counters() {
  if (__start___sancov_cntrs == nullptr || +__stop___sancov_cntrs <= +__start___sancov_cntrs) {
    return {};
  }
  return {__start___sancov_cntrs, __stop___sancov_cntrs};
}

}  // namespace twine::fuzz
