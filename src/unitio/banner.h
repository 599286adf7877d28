// The termination routine: the END banner on the listing and the exit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace twine {

// The 104-character END banner for `name` and code `n`.
std::string banner_line(std::string_view name, std::int32_t n);

// Where the banner goes: the listing (unit 6), or the error unit (unit 0,
// standard error) for a refusal whose cause is the listing's own file.
enum class BannerTo { listing, error_unit };

// Writes the banner and ends the process: status 0 for n >= 0 or n <= -101,
// an abort (status 134) for -100 <= n <= -1. The banner goes where `to`
// says, but never into a file another unit binds: while the listing's
// standard output is such a file, the banner goes to the error unit.
[[noreturn]] void xit(std::string_view name, std::int32_t n, BannerTo to = BannerTo::listing);

}  // namespace twine
