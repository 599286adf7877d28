// The codecs of compressed inputs and outputs: what the command-line tools
// make is decoded whole, frames and members one after another, fed a few
// bytes at a time; what the encoders make the tools read back; and every
// kind of damage (a cut stream, a flipped byte, garbage after a frame, a
// window over the limit) is told with the library's reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/scratch.h"
#include "tools/common/compress/compression.h"
#include "tools/common/compress/decoder.h"
#include "tools/common/compress/encoder.h"

namespace twine::test {
namespace {

struct Decoded {
  std::string bytes;
  Decoder::Status status = Decoder::Status::more;
  std::string reason;
};

// Decodes `stream` fed `in_step` bytes at a time into room of `out_step`.
Decoded decode(Compression c, const std::string& stream, std::size_t in_step = 7,
               std::size_t out_step = 5) {
  Decoded d;
  auto dec = Decoder::make(c);
  if (dec == nullptr) return d;
  const auto* p = reinterpret_cast<const unsigned char*>(stream.data());
  const unsigned char* end = p + stream.size();
  std::vector<unsigned char> room(out_step);
  for (int guard = 0; guard < 10'000'000; ++guard) {
    const unsigned char* in_end = std::min(end, p + in_step);
    unsigned char* out = room.data();
    d.status = dec->decode(p, in_end, out, room.data() + room.size(), in_end == end);
    d.bytes.append(reinterpret_cast<char*>(room.data()), static_cast<std::size_t>(out - room.data()));
    if (d.status != Decoder::Status::more) break;
  }
  d.reason = dec->reason();
  return d;
}

// `data` compressed by the command-line tool, read from standard input (so
// that the tool does not know its size beforehand).
std::string compressed_by_tool(const std::string& tool, const std::string& data,
                               const std::string& options = "") {
  ScratchDir dir;
  write_file(dir / "plain", data);
  const test::Run run = run_shell(tool + " -q " + options + " -c < plain > packed", dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  return read_file(dir / "packed");
}

std::string sample(std::size_t n) {
  std::string s;
  std::uint32_t x = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s.push_back(static_cast<char>(i % 97 < 60 ? 'a' + i % 7 : (x >> 24)));
  }
  return s;
}

struct Method {
  Compression c;
  std::string tool;
};
const Method kMethods[] = {
    {Compression::gzip, "gzip"}, {Compression::xz, "xz"}, {Compression::zstd, "zstd"}};

TEST(Codec, WhatTheToolsMakeIsDecodedWholeFrameAfterFrame) {
  const std::string a = sample(200'000);
  const std::string b = sample(3'000);
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.tool);
    const std::string pa = compressed_by_tool(m.tool, a);
    const std::string pb = compressed_by_tool(m.tool, b);
    EXPECT_EQ(compression_of(reinterpret_cast<const unsigned char*>(pa.data()), pa.size()), m.c);
    Decoded d = decode(m.c, pa, 4096, 4096);
    EXPECT_EQ(d.status, Decoder::Status::end) << d.reason;
    EXPECT_TRUE(d.bytes == a);
    // Concatenated, fed a few bytes at a time.
    d = decode(m.c, pa + pb);
    EXPECT_EQ(d.status, Decoder::Status::end) << d.reason;
    EXPECT_TRUE(d.bytes == a + b);
    // An empty file compressed is a stream of no bytes.
    d = decode(m.c, compressed_by_tool(m.tool, ""));
    EXPECT_EQ(d.status, Decoder::Status::end) << d.reason;
    EXPECT_EQ(d.bytes, "");
  }
}

TEST(Codec, DamageIsToldWithTheLibrarysReason) {
  const std::string a = sample(100'000);
  for (const Method& m : kMethods) {
    SCOPED_TRACE(m.tool);
    const std::string packed = compressed_by_tool(m.tool, a);
    std::string flipped = packed;
    flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x40);
    const struct {
      const char* what;
      std::string stream;
    } cases[] = {
        {"cut", packed.substr(0, packed.size() - 9)},
        {"a flipped byte", flipped},
        {"garbage after the frame", packed + "this is no frame at all"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      const Decoded d = decode(m.c, c.stream, 1000, 1000);
      EXPECT_EQ(d.status, Decoder::Status::damaged);
      EXPECT_EQ(d.reason.rfind(m.tool + ": ", 0), 0u) << d.reason;
    }
  }
  // A zstd frame whose window is over the limit is refused, not decoded.
  const std::string wide = compressed_by_tool("zstd", sample(1000), "--long=28");
  const Decoded d = decode(Compression::zstd, wide);
  EXPECT_EQ(d.status, Decoder::Status::damaged);
  EXPECT_EQ(d.reason,
            "zstd: a frame asks for a window over the 128 MiB allowed: Frame requires too much "
            "memory for decoding");
}

// What the encoder of `choice` makes of `a`, given in pieces of 70,000 bytes.
std::string encoded(const CompressSpec& choice, int threads, const std::string& a) {
  std::string out;
  const auto sink = [](void* context, const unsigned char* bytes, std::size_t n) {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), n);
    return true;
  };
  auto enc = Encoder::make(choice, threads, sink, &out);
  EXPECT_NE(enc, nullptr);
  if (enc == nullptr) return {};
  for (std::size_t at = 0; at < a.size(); at += 70'000) {
    const std::size_t n = std::min<std::size_t>(70'000, a.size() - at);
    EXPECT_TRUE(enc->write(reinterpret_cast<const unsigned char*>(a.data()) + at, n));
  }
  EXPECT_TRUE(enc->finish()) << enc->reason();
  return out;
}

TEST(Codec, WhatTheEncodersMakeTheToolsReadBack) {
  const std::string a = sample(3'000'000);
  for (const Method& m : kMethods) {
    for (const int threads : {0, 2}) {
      SCOPED_TRACE(m.tool + " threads " + std::to_string(threads));
      const std::string out = encoded({m.c, 1}, threads, a);
      ScratchDir dir;
      write_file(dir / "packed", out);
      const test::Run run = run_shell(m.tool + " -dc packed > plain", dir.path());
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(read_file(dir / "plain") == a);
      // Checked: the tools find a checksum there.
      if (m.c == Compression::zstd) {
        const test::Run info = run_shell("zstd -lv packed", dir.path());
        EXPECT_NE(info.out.find("Check: XXH64"), std::string::npos) << info.out;
      }
    }
  }
}

TEST(Codec, NamesMagicsAndSpecs) {
  const unsigned char gz[] = {0x1F, 0x8B, 8};
  const unsigned char xz[] = {0xFD, '7', 'z', 'X', 'Z', 0};
  const unsigned char zs[] = {0x28, 0xB5, 0x2F, 0xFD};
  const unsigned char skip[] = {0x5A, 0x2A, 0x4D, 0x18};
  const unsigned char label[] = {64, 0, 0, 0, 'D', 'I'};
  EXPECT_EQ(compression_of(gz, 3), Compression::gzip);
  EXPECT_EQ(compression_of(xz, 6), Compression::xz);
  EXPECT_EQ(compression_of(xz, 5), Compression::none);
  EXPECT_EQ(compression_of(zs, 4), Compression::zstd);
  EXPECT_EQ(compression_of(skip, 4), Compression::zstd);
  EXPECT_EQ(compression_of(label, 6), Compression::none);
  EXPECT_EQ(compression_of_name("y.rec.zst"), Compression::zstd);
  EXPECT_EQ(compression_of_name("y.rec.gz"), Compression::gzip);
  EXPECT_EQ(compression_of_name("y.rec.xz"), Compression::xz);
  EXPECT_EQ(compression_of_name("y.rec"), Compression::none);
  CompressSpec s;
  EXPECT_EQ(parse_compress_spec("xz", s), "");
  EXPECT_EQ(s.level, kDefaultLevel);
  EXPECT_EQ(parse_compress_spec("xz:0", s), "");
  EXPECT_EQ(s.level, 0);
  EXPECT_EQ(parse_compress_spec("zstd:19", s), "");
  EXPECT_EQ(s.method, Compression::zstd);
  EXPECT_EQ(s.level, 19);
  EXPECT_EQ(parse_compress_spec("none", s), "");
  EXPECT_EQ(s.method, Compression::none);
  EXPECT_EQ(parse_compress_spec("gzip:10", s),
            "--compress: \"gzip:10\": the level of gzip is a number from 1 to 9");
  EXPECT_EQ(parse_compress_spec("none:1", s), "--compress: \"none:1\": none takes no level");
  EXPECT_EQ(parse_compress_spec("bzip2", s),
            "--compress: \"bzip2\" is not none, gzip, xz or zstd");
}

// A level asked for is the level used: the lowest of each method is not its
// default (xz's level 0 included).
TEST(Codec, TheLowestLevelIsNotTheDefault) {
  const std::string a = sample(400'000);
  for (const auto& [method, lowest] :
       {std::pair{Compression::gzip, 1}, {Compression::xz, 0}, {Compression::zstd, 1}}) {
    SCOPED_TRACE(std::string(compression_name(method)));
    EXPECT_NE(encoded({method, lowest}, 0, a), encoded({method, kDefaultLevel}, 0, a));
  }
}

}  // namespace
}  // namespace twine::test
