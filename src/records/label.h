// The label of a record pair and the rule that gives the pair's length.
//
// A record buffer holds the label in words [0, 8) in its in-memory form and
// the data record from word 8 on (counted from 1, as the file's word tables
// are: label words 1 to 8, data from word 9).
#pragma once

#include <cstdint>
#include <string>

#include "records/words.h"
#include "records/wrap32.h"

namespace twine {

// Positions of the label fields in a record buffer (0-based).
enum LabelWord : int {
  kKind = 0, kStep = 1, kName = 2, kLevel = 3, kDim1 = 4, kDim2 = 5, kAux = 6, kNpack = 7,
};

inline constexpr int kLabelWords = 8;

// The character words of the kinds and texts the record routines compare
// label words with, formed once by nc4to8 (which also fills machtyp).
struct KindWords {
  std::int32_t spec_kind, four_kind, labl_kind, char_kind, blanks;
};
inline const KindWords& kind_words() {
  static const KindWords words{nc4to8("SPEC"), nc4to8("FOUR"), nc4to8("LABL"), nc4to8("CHAR"),
                               nc4to8("    ")};
  return words;
}

// The largest file label: eight 64-bit words of two integer words each.
inline constexpr int kMaxFileLabel = 16;

// The 1-based integer word of the file label that carries label word i
// (1..8) for machine type m (1 or 2).
inline constexpr int kJbufpt[2][8] = {{1, 2, 3, 4, 5, 6, 7, 8}, {1, 4, 5, 8, 10, 12, 14, 16}};
constexpr int jbufpt(int i, int m) { return kJbufpt[m - 1][i - 1]; }

// The label of a file label record (8 x machine words in jbuf) in its
// in-memory form: the words jbufpt names, text fields turned to reading
// order. The other halves of the file words are not looked at.
void label_from_file(const std::int32_t* jbuf, std::int32_t machine, std::int32_t* ibuf);

// The file label record (8 x machine words) of an in-memory label: each
// field a 64-bit word of two integer words, text fields as their characters
// then four blanks, integer fields as 0 then the value (also for negative
// values). With one integer word per 64-bit word it is the label itself.
void label_to_file(const std::int32_t* ibuf, std::int32_t machine, std::int32_t* jbuf);

// True when the file label record (8 x machine words) is the one
// label_to_file makes of the label it holds: each text field's second word
// blanks, each integer field's first word zero. Another record reads as a
// label all the same, but would not be written back byte for byte.
bool label_as_written(const std::int32_t* jbuf, std::int32_t machine);

// The length rule without its failure action: fills len, nwds and npack and
// returns false when |npack| lies outside 0..32 (len and nwds then unset).
// Inline, as are the helpers below it: the reader applies it to every pair.
inline bool length_rule(const std::int32_t* ibuf, MachTyp m, std::int32_t& len,
                        std::int32_t& nwds, std::int32_t& npack) {
  // Every step is 32-bit arithmetic that wraps: labels from outside may
  // carry dimensions whose products do not fit.
  npack = wrap_abs(ibuf[kNpack]);
  if (npack < 0 || npack > 32) return false;

  const KindWords& kinds = kind_words();
  const std::int32_t kind = ibuf[kKind];
  const bool is_spec = kind == kinds.spec_kind;
  nwds = wrap_mul(ibuf[kDim1], ibuf[kDim2]);
  if (is_spec || kind == kinds.four_kind) nwds = wrap_mul(2, nwds);
  if (kind == kinds.labl_kind) nwds = 10;

  if (npack == 0) {
    len = kind == kinds.char_kind ? wrap_mul(wrap_add(nwds, 8), m.machine)
                                 : wrap_add(wrap_mul(m.intsize, nwds), 8 * m.machine);
    return true;
  }
  if (npack == 1) {
    len = wrap_mul(wrap_add(nwds, 8), m.machine);
    return true;
  }

  // Packed data: the divisions below run only for packed records.
  const std::int32_t nbits = 64 / npack;
  const std::int32_t npack32 = 32 / nbits;
  const std::int32_t npack64 = 2 * npack32 > 1 ? 2 * npack32 : 1;

  // ceil(count / npack64) plus label and header words, with division
  // toward zero and remainders taking the dividend's sign.
  auto words_for = [npack64](std::int32_t count) {
    return wrap_add(wrap_div(count, npack64),
                    wrap_div(wrap_add(npack64, wrap_sub(wrap_mod(count, npack64), 1)), npack64));
  };
  const std::int32_t lenwds = is_spec ? wrap_add(words_for(wrap_sub(nwds, 1)), 11)
                                   : wrap_add(words_for(nwds), 10);
  len = wrap_mul(lenwds, m.machine);
  return true;
}

// What a label says of the data record that follows it, or why it cannot
// describe one.
enum class DataWordsFault {
  none,
  bad_packing,  // |npack| outside 0..32: no length at all
  negative,     // the pair would be shorter than its own label
  over_room,    // more data words than the caller can hold
};

struct DataWords {
  DataWordsFault fault = DataWordsFault::none;
  std::int32_t len = 0;    // the length rule's len (unset with bad_packing)
  std::int64_t count = 0;  // len less the label at its file width; negative with `negative`
};

// Applies the length rule and takes the label's file words from its length,
// in 64 bits so that a len near either end of the 32-bit range cannot
// overflow. `room` is the most data words the caller can hold; `count` is
// set in full also when it exceeds it.
inline DataWords label_data_words(const std::int32_t* ibuf, MachTyp m, std::int64_t room) {
  DataWords d;
  std::int32_t nwds = 0, npack = 0;
  if (!length_rule(ibuf, m, d.len, nwds, npack)) {
    d.fault = DataWordsFault::bad_packing;
    return d;
  }
  d.count = static_cast<std::int64_t>(d.len) - std::int64_t{kLabelWords} * m.machine;
  if (d.count < 0) {
    d.fault = DataWordsFault::negative;
  } else if (d.count > room) {
    d.fault = DataWordsFault::over_room;
  }
  return d;
}

// The length rule. On a bad packing density the label is listed on unit 6
// and the run ends through xit("LBLCHK", -1).
void lblchk(std::int32_t& len, std::int32_t& nwds, std::int32_t& npack, const std::int32_t* ibuf);

// A label as a listing line: a blank, kind, step in 10 columns, two blanks,
// name, level in `level_width` columns, then dim1, dim2, aux and npack in 6.
std::string label_line(const std::int32_t* ibuf, int level_width);

// The listing line of a label with a bad packing density.
std::string bad_label_line(const std::int32_t* ibuf);

// Lists the label on unit 6 and ends the run through xit("LBLCHK", -1): the
// failure action of the length rule.
[[noreturn]] void bad_label_stop(const std::int32_t* ibuf);

}  // namespace twine
