// A size given on the command line: a number of bytes, or of KiB, MiB or
// GiB with the suffix K, M or G ("512M", "2G").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace twine {

// Reads `text` into `bytes`; what is wrong with it (naming `option`),
// empty when nothing is.
std::string parse_size(std::string_view option, std::string_view text, std::uint64_t& bytes);

// A size as a message shows it: "1024 MiB", "512 KiB", "100 bytes".
std::string size_text(std::uint64_t bytes);

}  // namespace twine
