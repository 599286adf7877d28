#include "records/label.h"

#include <cstring>

#include "records/convert.h"
#include "records/wrap32.h"
#include "unitio/banner.h"
#include "unitio/gather.h"
#include "unitio/lines.h"

namespace twine {

namespace {

// The conversions for one machine type, M known at compile time so that
// the word positions are constants: they run once for every pair.

// flip_text_word for machine type M (4-byte words reverse on a
// little-endian host; an 8-byte reversal leaves them alone).
template <int M>
std::int32_t flip_text(std::int32_t word) {
  if (!lendian() || M == 1) return word;
  return static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(word)));
}

constexpr bool is_text_field(int i) { return i == kKind || i == kName; }

template <int M>
void from_file(const std::int32_t* jbuf, std::int32_t* ibuf) {
#pragma GCC unroll 8
  for (int i = 0; i < kLabelWords; ++i) {
    const std::int32_t word = jbuf[jbufpt(i + 1, M) - 1];
    ibuf[i] = is_text_field(i) ? flip_text<M>(word) : word;
  }
}

// Four blanks: the same word in either byte order.
constexpr std::int32_t kBlankWord = 0x20202020;

template <int M>
void to_file(const std::int32_t* ibuf, std::int32_t* jbuf) {
#pragma GCC unroll 8
  for (int i = 0; i < kLabelWords; ++i) {
    // A text field is its characters then four blanks, an integer field 0
    // then its value (the label's own words stay as they are).
    if constexpr (M == 2) {
      jbuf[2 * i] = is_text_field(i) ? flip_text<M>(ibuf[i]) : 0;
      jbuf[2 * i + 1] = is_text_field(i) ? kBlankWord : ibuf[i];
    } else {
      jbuf[i] = is_text_field(i) ? flip_text<M>(ibuf[i]) : ibuf[i];
    }
  }
  static_assert(M == 1 || (jbufpt(kKind + 1, M) == 1 && jbufpt(kStep + 1, M) == 4 &&
                           jbufpt(kName + 1, M) == 5 && jbufpt(kNpack + 1, M) == 16),
                "text fields lead their 64-bit word, integer fields end it");
}

}  // namespace

void label_from_file(const std::int32_t* jbuf, std::int32_t machine, std::int32_t* ibuf) {
  if (machine == 1) {
    from_file<1>(jbuf, ibuf);
  } else {
    from_file<2>(jbuf, ibuf);
  }
}

void label_to_file(const std::int32_t* ibuf, std::int32_t machine, std::int32_t* jbuf) {
  if (machine == 1) {
    to_file<1>(ibuf, jbuf);
  } else {
    to_file<2>(ibuf, jbuf);
  }
}

bool label_as_written(const std::int32_t* jbuf, std::int32_t machine) {
  // With one integer word per 64-bit word there is no other half.
  if (machine == 1) return true;
  // The layout to_file<2> writes (its static_assert holds the positions).
  std::int32_t off = 0;
#pragma GCC unroll 8
  for (int i = 0; i < kLabelWords; ++i) {
    off |= is_text_field(i) ? jbuf[2 * i + 1] ^ kBlankWord : jbuf[2 * i];
  }
  return off == 0;
}

std::string label_line(const std::int32_t* ibuf, int level_width) {
  // Built in one string: a wide merge lists thousands of these as it starts.
  std::string line;
  line.reserve(96);
  char word[4];
  line += ' ';
  std::memcpy(word, &ibuf[kKind], sizeof word);
  line.append(word, sizeof word);
  append_int(line, ibuf[kStep], 10);
  line += "  ";
  std::memcpy(word, &ibuf[kName], sizeof word);
  line.append(word, sizeof word);
  append_int(line, ibuf[kLevel], level_width);
  append_int(line, ibuf[kDim1], 6);
  append_int(line, ibuf[kDim2], 6);
  append_int(line, ibuf[kAux], 6);
  append_int(line, ibuf[kNpack], 6);
  return line;
}

std::string bad_label_line(const std::int32_t* ibuf) { return label_line(ibuf, 6); }

void bad_label_stop(const std::int32_t* ibuf) {
  // The pairs merged before this label reach their file before it is listed.
  units_flush_gathered();
  unit_write_line(6, bad_label_line(ibuf));
  xit("LBLCHK", -1);
}

void lblchk(std::int32_t& len, std::int32_t& nwds, std::int32_t& npack, const std::int32_t* ibuf) {
  if (!length_rule(ibuf, machtyp, len, nwds, npack)) bad_label_stop(ibuf);
}

}  // namespace twine
