// The compressed-input target's files (compressed_check.cpp): what one
// fuzz input makes of itself, and the reference decoding the unit's read
// is held to.
//
// The first byte, modulo 18, picks a method (its value modulo 3: gzip, xz,
// zstd) and a mode (its value divided by 3):
//   0 raw     the rest is the file, as the fuzzer made it;
//   1 magic   the rest follows the method's magic bytes, so that every
//             input reaches its decoder;
//   2 clean   the rest is a packed-record file, compressed by the project's
//             encoder in one to four frames (members, streams);
//   3 cut     as clean, then cut at a point;
//   4 flip    as clean, then one byte changed;
//   5 append  as clean, then 1 to 32 bytes appended that begin no frame.
// The modes that compress take eight bytes of settings after the first:
// options (bits 0-1 the frames less one, the rest the level, and all of
// bits 5-7 set two threads where the method has them), a 16-bit seed of the frame boundaries,
// a 32-bit damage point and a damage byte; the packed-record file follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/compress/compression.h"

namespace twine::fuzz {

enum class Damage { none, cut, flip, append };

struct CompressedCase {
  Compression method = Compression::none;
  bool made = false;  // compressed here from `plain`
  Damage damage = Damage::none;
  std::string plain;                    // the packed-record file (made only)
  std::string file;                     // the bytes the unit reads
  std::vector<std::size_t> frame_ends;  // where each frame ended in `file`
                                        // before the damage (made only)
};

// The most bytes of a packed-record file the target compresses; a longer
// input is rejected.
inline constexpr std::size_t kMostPlainBytes = std::size_t{256} << 10;

// The input as a case; false when it is rejected.
bool make_case(const std::uint8_t* data, std::size_t size, CompressedCase& c);

// What the method's decoder makes of the whole file given at once: its
// bytes until the damage, the end of the stream, or `cap` bytes (capped,
// no more decoded).
struct Decoded {
  std::string bytes;
  bool damaged = false;
  bool capped = false;
  std::string reason;  // the decoder's, when damaged
};
Decoded decode_whole(Compression method, const std::string& file, std::size_t cap);

}  // namespace twine::fuzz
