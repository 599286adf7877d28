// The encoding of one compressed output stream (gzip, xz or zstd): the
// bytes a companion writes go in, and whole pieces of the compressed stream
// come out to the sink that writes them to the file. zstd runs its worker
// threads beside the writer, so that compression keeps up with a merge, and
// writes its content checksum at the end of its frame, as xz and gzip write
// theirs.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "tools/common/compress/compression.h"

namespace twine {

class Encoder {
 public:
  // Takes one piece of the compressed stream; false, errno set, when it
  // could not be written.
  using Sink = bool (*)(void* context, const unsigned char* bytes, std::size_t n);

  // An encoder of choice.method (not none) at its level, with `threads`
  // worker threads where the method has them (0: none), handing its output
  // to `sink`; nullptr when its library cannot make one.
  static std::unique_ptr<Encoder> make(const CompressSpec& choice, int threads, Sink sink,
                                       void* context);
  virtual ~Encoder() = default;

  // Compresses n bytes. False when the sink failed (errno is its reason) or
  // the library did (reason()).
  virtual bool write(const unsigned char* data, std::size_t n) = 0;

  // Ends the stream and hands its last bytes to the sink; false as write().
  virtual bool finish() = 0;

  const std::string& reason() const { return reason_; }

 protected:
  Encoder(Sink sink, void* context) : sink_(sink), context_(context) {}
  bool give(const unsigned char* bytes, std::size_t n) { return n == 0 || sink_(context_, bytes, n); }
  bool failed(std::string why) {
    reason_ = std::move(why);
    return false;
  }

  // The compressed bytes wait here until a piece is full.
  static constexpr std::size_t kPiece = std::size_t{1} << 20;

  Sink sink_;
  void* context_;
  std::string reason_;
};

}  // namespace twine
