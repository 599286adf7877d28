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
#include <vector>

#include "tools/common/compress/compression.h"

namespace twine {

class Encoder {
 public:
  // Takes one piece of the compressed stream; false, errno set, when it
  // could not be written.
  using Sink = bool (*)(void* context, const unsigned char* bytes, std::size_t n);
  // Room for the compressed stream to be made in: at least one byte, its
  // size in `room`; nullptr, errno set, when none can be had. Bytes made
  // there are then handed to the sink where they lie, saving their copy.
  using Space = unsigned char* (*)(void* context, std::size_t& room);

  // An encoder of choice.method (not none) at its level, with `threads`
  // worker threads where the method has them (0: none), handing its output
  // to `sink`, made in the encoder's own buffer or, given `space`, in the
  // room it gives; nullptr when its library cannot make one.
  static std::unique_ptr<Encoder> make(const CompressSpec& choice, int threads, Sink sink,
                                       void* context, Space space = nullptr);
  virtual ~Encoder() = default;

  // Compresses n bytes. False when the sink failed (errno is its reason) or
  // the library did (reason()).
  virtual bool write(const unsigned char* data, std::size_t n) = 0;

  // Ends the stream and hands its last bytes to the sink; false as write().
  virtual bool finish() = 0;

  const std::string& reason() const { return reason_; }

 protected:
  Encoder(Sink sink, void* context, Space space)
      : sink_(sink), space_(space), context_(context) {}
  bool give(const unsigned char* bytes, std::size_t n) { return n == 0 || sink_(context_, bytes, n); }
  // Where the next compressed bytes are made, and how many fit; nullptr
  // (errno set) when the space could give none.
  unsigned char* out(std::size_t& room) {
    if (space_ != nullptr) return space_(context_, room);
    if (own_.empty()) own_.resize(kPiece);
    room = own_.size();
    return own_.data();
  }
  bool failed(std::string why) {
    reason_ = std::move(why);
    return false;
  }

  // The compressed bytes wait here until a piece is full.
  static constexpr std::size_t kPiece = std::size_t{1} << 20;

  Sink sink_;
  Space space_;
  void* context_;
  std::string reason_;
  std::vector<unsigned char> own_;  // without a space: made when first needed
};

}  // namespace twine
