#include "records/reader_in_place.h"

#include <cstring>

#include "records/convert.h"
#include "records/label.h"
#include "records/words.h"
#include "unitio/in_place.h"

namespace twine {
namespace {

// The label record's 16 integer words (two for each 64-bit field) and its
// two length fields, the data record's two length fields.
constexpr std::size_t kLabelBytes = 4 * 16;
constexpr std::size_t kLabelFrame = kLabelBytes + 8;

// Four blanks: the same word in either byte order, as is zero.
constexpr std::int32_t kBlankWord = 0x20202020;

std::int32_t word_at(const char* at) {
  std::int32_t w = 0;
  std::memcpy(&w, at, sizeof w);
  return w;
}

std::int32_t text_word(std::int32_t w) {
  if (!lendian()) return w;
  return static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(w)));
}

// Whether the label's file words are those label_to_file gives for the
// label it holds: each text field followed by blanks, each integer field
// preceded by zero. The reader looks only at the other halves.
bool canonical_halves(const char* f) {
  return word_at(f + 4) == kBlankWord && word_at(f + 20) == kBlankWord &&
         (word_at(f + 8) | word_at(f + 24) | word_at(f + 32) | word_at(f + 40) | word_at(f + 48) |
          word_at(f + 56)) == 0;
}

// What the length rule, the buffers and the host make of a label's kind,
// dimensions and packing (as the file holds them): pairs in a row mostly
// share these, which with the buffers decide all but the pair's keys.
struct Shape {
  std::int32_t kind = 0, dim1 = 0, dim2 = 0, npack = 0;
  std::int32_t imax = -1;         // the record buffer's words
  std::int32_t small_words = -1;  // the small buffer's, 0 when there is none
  bool takes = false;             // such a pair may be read here: its length known, and it fits
  std::int32_t words = 0;         // its data words
  std::int32_t k = kReadPair;     // the status it reads with
  bool flips = false;             // its data words change between the file and memory
};

Shape last_shape;

// Works out the shape of a label of these file words for these buffers.
[[gnu::noinline]] void learn_shape(Shape& sh, std::int32_t kind, std::int32_t dim1,
                                   std::int32_t dim2, std::int32_t npack, std::int32_t imax,
                                   std::int32_t small_words) {
  std::int32_t label[kLabelWords] = {};
  label[kKind] = text_word(kind);
  label[kDim1] = dim1;
  label[kDim2] = dim2;
  label[kNpack] = npack;
  const std::int64_t room = static_cast<std::int64_t>(imax) - kLabelWords;
  const DataWords data = label_data_words(label, machtyp, room);
  sh = Shape{kind, dim1, dim2, npack, imax, small_words};
  sh.takes = data.fault == DataWordsFault::none &&
             (small_words == 0 || data.count <= small_words - kLabelWords);
  if (!sh.takes) return;
  sh.words = static_cast<std::int32_t>(data.count);
  sh.k = data.count < room ? kReadPair : kReadFull;
  sh.flips = data_form_differs(label, sh.words);
}

// take_in_place without consuming the pair: what it would take, in `pair`,
// and the read-ahead it lies in, in `in`.
[[gnu::hot]] bool look_in_place(std::int32_t iu, const PairBuffers& to, InPlacePair& pair,
                               InPlaceBytes& in) {
  // Two integer words per 64-bit field: the file form this path knows.
  if (machtyp.machine != 2) {
    ensure_machtyp();
    if (machtyp.machine != 2) return false;
  }
  in = unit_in_place(iu);
  if (in.size < kLabelFrame + 8) return false;
  const char* const f = in.at + 4;
  const std::int32_t kind = word_at(f), dim1 = word_at(f + 36), dim2 = word_at(f + 44),
                     npack = word_at(f + 60);
  const bool has_small = to.small != nullptr && to.small_words >= kLabelWords;
  const std::int32_t small_words = has_small ? to.small_words : 0;
  Shape& sh = last_shape;
  if (kind != sh.kind || dim1 != sh.dim1 || dim2 != sh.dim2 || npack != sh.npack ||
      to.imax != sh.imax || small_words != sh.small_words) {
    learn_shape(sh, kind, dim1, dim2, npack, to.imax, small_words);
  }
  const std::int32_t words = sh.words;
  const std::size_t data_bytes = 4 * static_cast<std::size_t>(words);
  const std::size_t total = kLabelFrame + data_bytes + 8;
  if (!sh.takes || word_at(in.at) != static_cast<std::int32_t>(kLabelBytes) || in.size < total ||
      word_at(in.at + kLabelFrame) != static_cast<std::int32_t>(data_bytes)) {
    return false;
  }
  pair.at = in.at;
  pair.size = total;
  pair.words = words;
  pair.k = sh.k;
  pair.flips = sh.flips;
  pair.step = word_at(f + 12);
  pair.name = text_word(word_at(f + 16));
  pair.level = word_at(f + 28);
  pair.byte = in.position;
  pair.as_written = canonical_halves(f) &&
                    word_at(f + kLabelBytes) == static_cast<std::int32_t>(kLabelBytes) &&
                    word_at(in.at + total - 4) == static_cast<std::int32_t>(data_bytes);
  pair.canonical = !sh.flips && pair.as_written;
  return true;
}

void consume(const InPlaceBytes& in, const InPlacePair& pair) {
  reader_note_pair_start(in.position);
  unit_consume_in_place(in, pair.size);
}

}  // namespace

[[gnu::hot]] bool take_in_place(std::int32_t iu, const PairBuffers& to, InPlacePair& pair) {
  InPlaceBytes in;
  if (!look_in_place(iu, to, pair, in)) return false;
  consume(in, pair);
  return true;
}

bool take_as_written(std::int32_t iu, const PairBuffers& to, InPlacePair& pair) {
  InPlaceBytes in;
  if (!look_in_place(iu, to, pair, in) || !pair.as_written) return false;
  consume(in, pair);
  return true;
}

[[gnu::hot]] void store_in_place(const InPlacePair& pair, const PairBuffers& to, std::int32_t& k,
                    std::int32_t& len, std::int32_t*& at, PairBytes& bytes) {
  // The label goes where the plain reader puts it, in its in-memory form.
  const bool has_small = to.small != nullptr && to.small_words >= kLabelWords;
  std::int32_t* ibuf = has_small ? to.small : to.ibuf;
  const char* const f = pair.at + 4;
  ibuf[kKind] = text_word(word_at(f));
  ibuf[kStep] = pair.step;
  ibuf[kName] = pair.name;
  ibuf[kLevel] = pair.level;
  ibuf[kDim1] = word_at(f + 36);
  ibuf[kDim2] = word_at(f + 44);
  ibuf[kAux] = word_at(f + 52);
  ibuf[kNpack] = word_at(f + 60);
  // A few words copied in place; more with the library's copy.
  const std::int32_t words = pair.words;
  const char* from = pair.at + kLabelFrame + 4;
  if (words <= 4) {
    for (std::int32_t i = 0; i < words; ++i) ibuf[kLabelWords + i] = word_at(from + 4 * i);
  } else {
    std::memcpy(ibuf + kLabelWords, from, 4 * static_cast<std::size_t>(words));
  }
  if (pair.flips) flip_data_form(ibuf, ibuf + kLabelWords, words);
  k = pair.k;
  len = words + kLabelWords;
  at = ibuf;
  bytes = pair.canonical ? PairBytes{pair.at, pair.size} : PairBytes{};
}

[[gnu::hot]] bool fbuffin_in_place(std::int32_t iu, const PairBuffers& to, std::int32_t& k,
                                   std::int32_t& len, std::int32_t*& at, PairBytes& bytes) {
  InPlacePair pair;
  if (!take_in_place(iu, to, pair)) return false;
  store_in_place(pair, to, k, len, at, bytes);
  return true;
}

}  // namespace twine
