#include "compressed_case.h"

#include <algorithm>
#include <memory>

#include "fuzz_files.h"
#include "tools/common/compress/decoder.h"
#include "tools/common/compress/encoder.h"

namespace twine::fuzz {
namespace {

constexpr std::size_t kModes = 6;
constexpr std::size_t kSettings = 8;  // the bytes after the first, for the modes that compress

Compression method_of(std::size_t k) {
  const Compression methods[] = {Compression::gzip, Compression::xz, Compression::zstd};
  return methods[k % 3];
}

std::string magic_of(Compression c) {
  switch (c) {
    case Compression::gzip: return "\x1f\x8b";
    case Compression::xz: return std::string("\xfd\x37\x7a\x58\x5a\x00", 6);
    case Compression::zstd: return "\x28\xb5\x2f\xfd";
    case Compression::none: break;
  }
  return {};
}

// The settings of a mode that compresses; bytes past the input read as 0.
struct Settings {
  int frames = 1;
  int threads = 0;
  int level = 1;
  std::uint32_t split_seed = 0;
  std::uint32_t point = 0;
  std::uint8_t value = 0;
};

Settings settings_of(Compression method, const std::uint8_t* s, std::size_t n) {
  auto at = [&](std::size_t i) -> std::uint32_t { return i < n ? s[i] : 0; };
  Settings out;
  const std::uint32_t options = at(0);
  out.frames = 1 + static_cast<int>(options & 3);
  // Levels and threads that cost little: each input makes its compressors
  // afresh, and their tables are allocated and filled before the first
  // byte (a few milliseconds under the sanitizers even at these levels).
  const int pick = static_cast<int>(options >> 2);
  out.threads = options >> 5 == 7 ? 2 : 0;
  switch (method) {
    case Compression::gzip: out.level = 1 + pick % 9; break;
    case Compression::xz: out.level = pick % 2; break;
    default: out.level = 1 + pick % 3; break;
  }
  out.split_seed = at(1) << 8 | at(2);
  out.point = at(3) << 24 | at(4) << 16 | at(5) << 8 | at(6);
  out.value = static_cast<std::uint8_t>(at(7));
  return out;
}

bool append_to(void* context, const unsigned char* bytes, std::size_t n) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), n);
  return true;
}

// `plain` compressed in frames split where the seed says, each frame made
// by an encoder of its own; the end of each frame is kept.
void compress(CompressedCase& c, const Settings& s) {
  std::vector<std::size_t> cuts;
  for (int i = 1; i < s.frames; ++i) {
    cuts.push_back(static_cast<std::size_t>(s.split_seed * static_cast<std::uint32_t>(i) * 40503u) %
                   (c.plain.size() + 1));
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.push_back(c.plain.size());
  std::size_t from = 0;
  for (const std::size_t to : cuts) {
    std::unique_ptr<Encoder> e = Encoder::make({c.method, s.level}, s.threads, append_to, &c.file);
    if (e == nullptr) fail("no encoder for the method");
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.plain.data());
    if (!e->write(bytes + from, to - from) || !e->finish()) {
      fail("the encoder failed: " + e->reason());
    }
    c.frame_ends.push_back(c.file.size());
    from = to;
  }
}

void damage(CompressedCase& c, const Settings& s) {
  std::string& f = c.file;
  switch (c.damage) {
    case Damage::none: break;
    case Damage::cut: f.resize(s.point % f.size()); break;
    case Damage::flip: {
      const std::size_t at = s.point % f.size();
      f[at] = static_cast<char>(f[at] ^ (s.value == 0 ? 1 : s.value));
      break;
    }
    case Damage::append: {
      // The first byte begins no member, frame, stream or stream padding
      // (1F, 28, 5?, FD, 00), so the bytes are damage whatever follows.
      std::uint32_t x = s.point | 1;
      const std::size_t n = 1 + s.value % 32;
      for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        f.push_back(static_cast<char>(x >> 24));
      }
      const auto first = static_cast<unsigned char>(f[f.size() - n] | 0x80);
      f[f.size() - n] = static_cast<char>(first == 0xfd ? 0xfe : first);
      break;
    }
  }
}

}  // namespace

bool make_case(const std::uint8_t* data, std::size_t size, CompressedCase& c) {
  if (size == 0) return false;
  const std::size_t pick = data[0] % (3 * kModes);
  c.method = method_of(pick);
  const std::size_t mode = pick / 3;
  if (mode < 2) {
    c.file = (mode == 1 ? magic_of(c.method) : std::string()) +
             std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    return true;
  }
  c.made = true;
  const Damage damages[] = {Damage::none, Damage::cut, Damage::flip, Damage::append};
  c.damage = damages[mode - 2];
  const std::size_t settings = std::min(kSettings, size - 1);
  const Settings s = settings_of(c.method, data + 1, settings);
  const std::size_t body = 1 + settings;
  if (size - body > kMostPlainBytes) return false;
  c.plain.assign(reinterpret_cast<const char*>(data + body), size - body);
  compress(c, s);
  damage(c, s);
  return true;
}

Decoded decode_whole(Compression method, const std::string& file, std::size_t cap) {
  std::unique_ptr<Decoder> d = Decoder::make(method);
  if (d == nullptr) fail("no decoder for the method");
  Decoded out;
  const auto* in = reinterpret_cast<const unsigned char*>(file.data());
  const unsigned char* const in_end = in + file.size();
  constexpr std::size_t kPiece = 64 << 10;
  int idle = 0;
  for (;;) {
    if (out.bytes.size() >= cap) {
      out.capped = true;
      return out;
    }
    const std::size_t had = out.bytes.size();
    const std::size_t room = std::min(kPiece, cap - had);
    out.bytes.resize(had + room);
    auto* const start = reinterpret_cast<unsigned char*>(out.bytes.data()) + had;
    unsigned char* made = start;
    const unsigned char* const in_before = in;
    const Decoder::Status s = d->decode(in, in_end, made, start + room, true);
    out.bytes.resize(had + static_cast<std::size_t>(made - start));
    if (s == Decoder::Status::end) return out;
    if (s == Decoder::Status::damaged) {
      out.damaged = true;
      out.reason = d->reason();
      if (out.reason.empty()) fail("the decoder finds damage without a reason");
      return out;
    }
    // Every byte given and the stream at its end: a decoder that neither
    // takes nor makes anything twice in a row will never end (xz tells a
    // cut stream at the second such call).
    idle = in == in_before && made == start ? idle + 1 : 0;
    if (idle == 2) fail("the decoder stops short of the end with room to fill");
  }
}

}  // namespace twine::fuzz
