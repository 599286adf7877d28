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

// The length rule's answer for the last label it was asked about: pairs in
// a row mostly share their kind, shape and packing, which alone (with the
// room) decide it.
struct LastLength {
  std::int32_t kind = 0, dim1 = 0, dim2 = 0, npack = 0;
  std::int64_t room = -1;
  DataWords data;
};

DataWords data_words(const std::int32_t* label, std::int64_t room) {
  static LastLength last;
  if (label[kKind] != last.kind || label[kDim1] != last.dim1 || label[kDim2] != last.dim2 ||
      label[kNpack] != last.npack || room != last.room) {
    last = {label[kKind], label[kDim1], label[kDim2], label[kNpack], room,
            label_data_words(label, machtyp, room)};
  }
  return last.data;
}

}  // namespace

bool fbuffin_in_place(std::int32_t iu, const PairBuffers& to, std::int32_t& k, std::int32_t& len,
                      std::int32_t*& at, PairBytes& bytes) {
  // Two integer words per 64-bit field: the file form this path knows.
  if (machtyp.machine != 2) {
    ensure_machtyp();
    if (machtyp.machine != 2) return false;
  }
  const InPlaceBytes in = unit_in_place(iu);
  if (in.size < kLabelFrame + 8 || word_at(in.at) != static_cast<std::int32_t>(kLabelBytes)) {
    return false;
  }
  // The label goes where the plain reader puts it: the words it would
  // store there whatever it then makes of the pair.
  const bool has_small = to.small != nullptr && to.small_words >= kLabelWords;
  std::int32_t* ibuf = has_small ? to.small : to.ibuf;
  const char* f = in.at + 4;
  ibuf[kKind] = text_word(word_at(f));
  ibuf[kStep] = word_at(f + 12);
  ibuf[kName] = text_word(word_at(f + 16));
  ibuf[kLevel] = word_at(f + 28);
  ibuf[kDim1] = word_at(f + 36);
  ibuf[kDim2] = word_at(f + 44);
  ibuf[kAux] = word_at(f + 52);
  ibuf[kNpack] = word_at(f + 60);

  const std::int64_t room = static_cast<std::int64_t>(to.imax) - kLabelWords;
  const DataWords data = data_words(ibuf, room);
  if (data.fault != DataWordsFault::none) return false;
  if (has_small && data.count > to.small_words - kLabelWords) return false;
  const auto words = static_cast<std::int32_t>(data.count);
  const std::size_t data_bytes = 4 * static_cast<std::size_t>(words);
  const std::size_t total = kLabelFrame + data_bytes + 8;
  if (in.size < total || word_at(in.at + kLabelFrame) != static_cast<std::int32_t>(data_bytes)) {
    return false;
  }

  // A few words copied in place; more with the library's copy.
  const char* from = in.at + kLabelFrame + 4;
  if (words <= 4) {
    for (std::int32_t i = 0; i < words; ++i) ibuf[kLabelWords + i] = word_at(from + 4 * i);
  } else {
    std::memcpy(ibuf + kLabelWords, from, data_bytes);
  }
  reader_note_pair_start(in.position);
  unit_consume_in_place(in, total);
  const bool flips = data_form_differs(ibuf, words);
  if (flips) flip_data_form(ibuf, ibuf + kLabelWords, words);

  k = data.count < room ? kReadPair : kReadFull;
  len = words + kLabelWords;
  at = ibuf;
  const bool canonical = !flips && canonical_halves(f) &&
                         word_at(in.at + 4 + kLabelBytes) == static_cast<std::int32_t>(kLabelBytes) &&
                         word_at(in.at + total - 4) == static_cast<std::int32_t>(data_bytes);
  bytes = canonical ? PairBytes{in.at, total} : PairBytes{};
  return true;
}

}  // namespace twine
