// The text that twine --help shows.
#pragma once

#include <string_view>

namespace twine {

extern const std::string_view kTwineUsage;

}  // namespace twine
