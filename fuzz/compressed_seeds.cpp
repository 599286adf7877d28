// Writes the seed inputs of the compressed-input target (compressed_case.h
// says how it reads them) from the packed-record files of a folder: each
// file in every mode that compresses, and compressed here in the two modes
// that take the stream itself, so that the fuzzer starts inside the
// decoders' valid streams.
//
// Usage: compressed_seeds PLAIN_DIR OUT_DIR
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tools/common/compress/compression.h"
#include "tools/common/compress/encoder.h"

namespace {

using namespace twine;

bool append_to(void* context, const unsigned char* bytes, std::size_t n) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), n);
  return true;
}

// `plain` compressed by `method`, in two frames when `split`.
std::string compressed(Compression method, const std::string& plain, bool split) {
  std::string out;
  std::vector<std::size_t> ends = {plain.size()};
  if (split) ends.insert(ends.begin(), plain.size() / 2);
  std::size_t from = 0;
  for (const std::size_t to : ends) {
    std::unique_ptr<Encoder> e = Encoder::make({method, 1}, 0, append_to, &out);
    if (e == nullptr ||
        !e->write(reinterpret_cast<const unsigned char*>(plain.data()) + from, to - from) ||
        !e->finish()) {
      std::fprintf(stderr, "compressed_seeds: the encoder failed\n");
      std::exit(1);
    }
    from = to;
  }
  return out;
}

std::size_t magic_length(Compression method) {
  switch (method) {
    case Compression::gzip: return 2;
    case Compression::xz: return 6;
    case Compression::zstd: return 4;
    case Compression::none: break;
  }
  return 0;
}

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::fprintf(stderr, "compressed_seeds: cannot write %s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: compressed_seeds PLAIN_DIR OUT_DIR\n");
    return 2;
  }
  std::vector<std::filesystem::path> plains;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (entry.is_regular_file()) plains.push_back(entry.path());
  }
  std::sort(plains.begin(), plains.end());
  const std::filesystem::path out = argv[2];
  const Compression methods[] = {Compression::gzip, Compression::xz, Compression::zstd};
  unsigned n = 0;
  for (const auto& path : plains) {
    const std::string plain = read_whole(path);
    const std::string stem = path.stem().string();
    for (std::size_t m = 0; m < 3; ++m, ++n) {
      const Compression method = methods[m];
      const std::string name = stem + "-" + std::string(compression_name(method));
      const std::string stream = compressed(method, plain, n % 2 == 1);
      write(out / (name + "-raw"), static_cast<char>(m) + stream);
      write(out / (name + "-magic"),
            static_cast<char>(3 + m) + stream.substr(magic_length(method)));
      // The compressing modes: frames, threads and level from the options
      // byte, then the frame seed, the damage point and the damage byte.
      const char* modes[] = {"clean", "cut", "flip", "append"};
      for (std::size_t mode = 0; mode < 4; ++mode) {
        const unsigned options = (n + mode) % 4 | (n % 8) << 2 | (n % 11 == 0 ? 0xe0 : 0);
        const std::uint32_t point = static_cast<std::uint32_t>(stream.size() / 2 + n);
        std::string seed;
        seed.push_back(static_cast<char>(3 * (2 + mode) + m));
        seed.push_back(static_cast<char>(options));
        seed.push_back(static_cast<char>(n * 37));
        seed.push_back(static_cast<char>(n * 11 + 5));
        for (int shift = 24; shift >= 0; shift -= 8) {
          seed.push_back(static_cast<char>(point >> shift));
        }
        seed.push_back(static_cast<char>(n * 29 + 1));
        write(out / (name + "-" + modes[mode]), seed + plain);
      }
    }
  }
  return 0;
}
