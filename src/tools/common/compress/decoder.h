// The decoding of one compressed stream (gzip, xz or zstd), frame after
// frame or member after member, as its bytes come: what the companions
// read from a compressed input is what this gives. Damage in the stream (a
// cut file, a bad checksum, bytes after a frame that begin no frame, a
// frame larger than the memory allowed it) stops it, with the library's
// reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/common/compress/compression.h"

namespace twine {

// The largest window a zstd frame may ask for (the library's own default
// limit, 2^27 bytes), and the most memory an xz stream may take to decode.
inline constexpr int kZstdWindowLog = 27;
inline constexpr std::uint64_t kZstdWindowLimit = std::uint64_t{1} << kZstdWindowLog;
inline constexpr std::uint64_t kXzMemoryLimit = std::uint64_t{256} << 20;

class Decoder {
 public:
  // A decoder of `c` (not none); nullptr when its library cannot make one.
  static std::unique_ptr<Decoder> make(Compression c);
  virtual ~Decoder() = default;

  enum class Status {
    more,     // went as far as it could: give it more input or more room
    end,      // `at_end` was given and the stream ended where a frame ends
    damaged,  // the stream is not whole: see reason()
  };

  // Decodes from [in, in_end), advancing `in`, into [out, out_end),
  // advancing `out`. With `at_end` no byte follows those given: a stream
  // that stops inside a frame is damaged then.
  virtual Status decode(const unsigned char*& in, const unsigned char* in_end,
                        unsigned char*& out, unsigned char* out_end, bool at_end) = 0;

  // The memory it holds now (its window, once a frame has asked for one).
  virtual std::size_t memory() const = 0;

  // What the library said was wrong, as "zstd: Data corruption detected".
  const std::string& reason() const { return reason_; }

 protected:
  Status damaged(std::string why) {
    reason_ = std::move(why);
    return Status::damaged;
  }

  std::string reason_;
};

}  // namespace twine
