// The compressions the companions read and write: what a stream's first
// bytes show it to be, the name a file's suffix gives it, and the
// --compress METHOD[:LEVEL] of the commands that write.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace twine {

enum class Compression { none, gzip, xz, zstd };

// "none", "gzip", "xz", "zstd".
std::string_view compression_name(Compression c);

// The most bytes compression_of() looks at.
inline constexpr std::size_t kMagicBytes = 6;

// The compression whose magic bytes begin `bytes` (n of them; fewer than a
// magic's length can only be none): gzip 1F 8B, xz FD 37 7A 58 5A 00, zstd
// 28 B5 2F FD or a skippable frame's magic 5? 2A 4D 18. Never the name.
Compression compression_of(const unsigned char* bytes, std::size_t n);

// The compression a file name's suffix asks for: ".gz", ".xz", ".zst";
// none for any other name.
Compression compression_of_name(std::string_view name);

// What a command that writes is asked to write: a method, and its level
// (kDefaultLevel: the method's own; xz has a level 0 of its own).
inline constexpr int kDefaultLevel = -1;
struct CompressSpec {
  Compression method = Compression::none;
  int level = kDefaultLevel;
};

// Reads "METHOD" or "METHOD:LEVEL" (none, gzip 1-9, xz 0-9, zstd 1-19) into
// `choice`; returns what is wrong with it, empty when nothing is.
std::string parse_compress_spec(std::string_view text, CompressSpec& choice);

}  // namespace twine
