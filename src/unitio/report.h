// Texts of the unit layer's error numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "unitio/outcome.h"

namespace twine {

// The text of error `error` with the unit and path filled in, as it appears
// after "quorex: severe (n): " in the fatal unit report.
std::string error_text(Outcome error, std::int32_t unit, std::string_view path);

}  // namespace twine
