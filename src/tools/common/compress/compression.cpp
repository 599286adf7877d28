/*
 * Finds a compression method from a stream's opening bytes, a file name's suffix or the text of a
 * --compress option. The two detectors fall back to none when nothing matches; the option parser
 * instead returns an error message, empty on success, and hands back method and level through its
 * reference argument.
 */
#include "tools/common/compress/compression.h"

#include <charconv>

namespace twine {

std::string_view compression_name(Compression c) {
  switch (c) {
    case Compression::gzip: return "gzip";
    case Compression::xz: return "xz";
    case Compression::zstd: return "zstd";
    case Compression::none: break;
  }
  return "none";
}

Compression compression_of(const unsigned char* b, std::size_t n) {
  // Each length test precedes the bytes it guards, so a short or empty buffer is never read past
  // its end.
  if (n >= 2 && b[0] == 0x1F && b[1] == 0x8B) return Compression::gzip;
  if (n >= 6 && b[0] == 0xFD && b[1] == '7' && b[2] == 'z' && b[3] == 'X' && b[4] == 'Z' &&
      b[5] == 0x00) {
    return Compression::xz;
  }
  if (n >= 4 && b[0] == 0x28 && b[1] == 0xB5 && b[2] == 0x2F && b[3] == 0xFD) {
    return Compression::zstd;
  }
  // A skippable frame (0x184D2A50 to 0x184D2A5F, little-endian) may open a
  // zstd stream.
  if (n >= 4 && (b[0] & 0xF0) == 0x50 && b[1] == 0x2A && b[2] == 0x4D && b[3] == 0x18) {
    return Compression::zstd;
  }
  return Compression::none;
}

Compression compression_of_name(std::string_view name) {
  if (name.ends_with(".gz")) return Compression::gzip;
  if (name.ends_with(".xz")) return Compression::xz;
  if (name.ends_with(".zst")) return Compression::zstd;
  return Compression::none;
}

std::string parse_compress_spec(std::string_view text, CompressSpec& choice) {
  const std::size_t colon = text.find(':');
  // With no colon, find gives npos and substr takes the whole text.
  const std::string_view method = text.substr(0, colon);
  struct Known {
    std::string_view name;
    Compression method;
    int low, high;
  } known[] = {{"none", Compression::none, 0, 0},
               {"gzip", Compression::gzip, 1, 9},
               {"xz", Compression::xz, 0, 9},
               {"zstd", Compression::zstd, 1, 19}};
  for (const Known& k : known) {
    if (method != k.name) continue;
    // Set before the level is checked, so a rejected level still changes the choice, while an
    // unknown method leaves it alone.
    choice = {k.method, kDefaultLevel};
    if (colon == std::string_view::npos) return {};
    const std::string_view level = text.substr(colon + 1);
    int value = 0;
    const auto [end, err] = std::from_chars(level.data(), level.data() + level.size(), value);
    // "gzip:" fails in from_chars, "gzip:6x" stops before the end, and "gzip:0" is below the low
    // bound, though "xz:0" passes. With none, even "none:0" is refused.
    if (k.method == Compression::none || err != std::errc() ||
        end != level.data() + level.size() || value < k.low || value > k.high) {
      return "--compress: \"" + std::string(text) + "\": " +
             (k.method == Compression::none
                  ? std::string("none takes no level")
                  : "the level of " + std::string(k.name) + " is a number from " +
                        std::to_string(k.low) + " to " + std::to_string(k.high));
    }
    choice.level = value;
    return {};
  }
  return "--compress: \"" + std::string(text) + "\" is not none, gzip, xz or zstd";
}

}  // namespace twine
