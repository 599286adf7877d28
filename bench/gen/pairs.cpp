/*
 * Turns a PairSpec into the bytes of a framed pair. data_bytes derives the data length from kind,
 * dimensions and packing; encode_pair sizes its buffer by it, then writes label and data between
 * their lengths. The data come from a generator seeded by label fields, so no state carries over
 * between calls.
 */
#include "gen/pairs.h"

#include <cstring>

namespace bench {
namespace {

constexpr std::uint32_t kBlanks = 0x20202020u;

// A text field of the file label: the four characters as a big-endian
// integer, stored like every word in host (little-endian) order.
std::uint32_t text_word(std::string_view text) {
  // Short text is padded with blanks and characters past the fourth are ignored: "AB" gives
  // 0x41422020.
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    v = (v << 8) | static_cast<unsigned char>(i < text.size() ? text[i] : ' ');
  }
  return v;
}

char* put(char* at, std::uint32_t word) {
  std::memcpy(at, &word, 4);
  return at + 4;
}

std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::uint64_t seed_of(const PairSpec& p) {
  std::uint64_t s = (std::uint64_t{text_word(p.kind)} << 32) ^ text_word(p.name);
  // Going through uint32_t keeps a negative field from sign-extending over the upper half of the
  // seed.
  s ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.step)) * 0x100000001B3ull;
  s ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.level)) << 17;
  s ^= static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.npack)) << 47;
  return s;
}

bool is_text(std::string_view kind) { return kind == "CHAR" || kind == "LABL"; }

void fill_data(const PairSpec& p, char* at, std::int64_t bytes) {
  std::uint64_t state = seed_of(p);
  std::int64_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    const std::uint64_t v = splitmix(state);
    std::memcpy(at + i, &v, 8);
  }
  // data_bytes returns multiples of 4, so what is left here is either nothing or one 4-byte word.
  if (i < bytes) {
    const std::uint64_t v = splitmix(state);
    std::memcpy(at + i, &v, static_cast<std::size_t>(bytes - i));
  }
  if (is_text(p.kind)) {
    // Text kinds carry printable characters.
    for (std::int64_t j = 0; j < bytes; ++j) {
      at[j] = static_cast<char>('A' + static_cast<unsigned char>(at[j]) % 26);
    }
  }
}

}  // namespace

std::int64_t data_bytes(const PairSpec& p) {
  std::int64_t values = std::int64_t{p.dim1} * p.dim2;
  if (p.kind == "SPEC" || p.kind == "FOUR") values *= 2;
  if (p.kind == "LABL") values = 10;
  // Negative packing is sized like its magnitude, negated in 64 bits so that the lowest int32 does
  // not overflow.
  const std::int64_t npack = p.npack < 0 ? -std::int64_t{p.npack} : p.npack;
  std::int64_t words = 0;
  if (npack == 0) {
    // Host floating words, one 4-byte word each; text counts 64-bit words.
    words = p.kind == "CHAR" ? 2 * values : values;
  } else if (npack == 1) {
    words = 2 * values;
  } else {
    // Values never straddle the two halves of a 64-bit word.
    const std::int64_t bits = 64 / npack;
    // Counts whole values per 32-bit half: npack 3 gives 21 bits, hence 2 values a word, not 3.
    // npack must not exceed 64, or `bits` becomes 0 and is divided by.
    const std::int64_t per_word = 2 * (32 / bits);
    const bool is_spec = p.kind == "SPEC";
    const std::int64_t packed = is_spec ? values - 1 : values;
    const std::int64_t header = is_spec ? 3 : 2;
    // Rounds up to whole 64-bit words: SPEC with 528 x 1 and npack 16 has 1055 packed values at 16
    // a word, so 66 + 3 words, 552 bytes.
    words = 2 * ((packed + per_word - 1) / per_word + header);
  }
  return 4 * words;
}

std::int64_t pair_bytes(const PairSpec& p) { return 8 + 64 + 8 + data_bytes(p); }

void encode_pair(const PairSpec& p, std::vector<char>& out) {
  const std::int64_t data = data_bytes(p);
  out.resize(static_cast<std::size_t>(pair_bytes(p)));
  char* at = out.data();
  at = put(at, 64);
  const std::uint32_t label[16] = {text_word(p.kind),
                                   kBlanks,
                                   0,
                                   static_cast<std::uint32_t>(p.step),
                                   text_word(p.name),
                                   kBlanks,
                                   0,
                                   static_cast<std::uint32_t>(p.level),
                                   0,
                                   static_cast<std::uint32_t>(p.dim1),
                                   0,
                                   static_cast<std::uint32_t>(p.dim2),
                                   0,
                                   0,
                                   0,
                                   static_cast<std::uint32_t>(p.npack)};
  for (std::uint32_t w : label) at = put(at, w);
  at = put(at, 64);
  at = put(at, static_cast<std::uint32_t>(data));
  fill_data(p, at, data);
  at += data;
  // `at` now stands 4 bytes before the end of `out`, where the trailing length completes the pair.
  put(at, static_cast<std::uint32_t>(data));
}

}  // namespace bench
