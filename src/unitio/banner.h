// The termination routine: the END banner on the listing and the exit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace twine {

// The 104-character END banner for `name` and code `n`.
std::string banner_line(std::string_view name, std::int32_t n);

// Writes the banner on unit 6 and ends the process: status 0 for n >= 0 or
// n <= -101, an abort (status 134) for -100 <= n <= -1.
[[noreturn]] void xit(std::string_view name, std::int32_t n);

}  // namespace twine
