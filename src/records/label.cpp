#include "records/label.h"

#include "unitio/banner.h"
#include "records/convert.h"
#include "records/wrap32.h"
#include "unitio/lines.h"

namespace twine {

const KindWords& kind_words() {
  static const KindWords words{nc4to8("SPEC"), nc4to8("FOUR"), nc4to8("LABL"), nc4to8("CHAR"),
                               nc4to8("    ")};
  return words;
}

void label_from_file(const std::int32_t* jbuf, std::int32_t machine, std::int32_t* ibuf) {
  for (int i = 0; i < kLabelWords; ++i) ibuf[i] = jbuf[jbufpt(i + 1, machine) - 1];
  ibuf[kKind] = flip_text_word(ibuf[kKind]);
  ibuf[kName] = flip_text_word(ibuf[kName]);
}

void label_to_file(const std::int32_t* ibuf, std::int32_t machine, std::int32_t* jbuf) {
  const std::int32_t jblank = kind_words().blanks;
  for (int i = 1; i <= kLabelWords; ++i) {
    jbuf[(i - 1) * machine] = 0;
    jbuf[i * machine - 1] = jblank;
  }
  for (int i = 1; i <= kLabelWords; ++i) jbuf[jbufpt(i, machine) - 1] = ibuf[i - 1];
  // The label's own words stay as they are; only the copies are converted.
  jbuf[jbufpt(kKind + 1, machine) - 1] = flip_text_word(ibuf[kKind]);
  jbuf[jbufpt(kName + 1, machine) - 1] = flip_text_word(ibuf[kName]);
}

bool length_rule(const std::int32_t* ibuf, MachTyp m, std::int32_t& len, std::int32_t& nwds,
                 std::int32_t& npack) {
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

  const std::int32_t nbits = 64 / (npack > 1 ? npack : 1);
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

  if (npack == 0) {
    len = kind == kinds.char_kind ? wrap_mul(wrap_add(nwds, 8), m.machine)
                                 : wrap_add(wrap_mul(m.intsize, nwds), 8 * m.machine);
  } else if (npack == 1) {
    len = wrap_mul(wrap_add(nwds, 8), m.machine);
  } else {
    len = wrap_mul(lenwds, m.machine);
  }
  return true;
}

DataWords label_data_words(const std::int32_t* ibuf, MachTyp m, std::int64_t room) {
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

std::string label_line(const std::int32_t* ibuf, int level_width) {
  return " " + edit_word(ibuf[kKind], 4) + edit_int(ibuf[kStep], 10) + edit_blanks(2) +
         edit_word(ibuf[kName], 4) + edit_int(ibuf[kLevel], level_width) +
         edit_int(ibuf[kDim1], 6) + edit_int(ibuf[kDim2], 6) + edit_int(ibuf[kAux], 6) +
         edit_int(ibuf[kNpack], 6);
}

std::string bad_label_line(const std::int32_t* ibuf) { return label_line(ibuf, 6); }

void bad_label_stop(const std::int32_t* ibuf) {
  unit_write_line(6, bad_label_line(ibuf));
  xit("LBLCHK", -1);
}

void lblchk(std::int32_t& len, std::int32_t& nwds, std::int32_t& npack, const std::int32_t* ibuf) {
  if (!length_rule(ibuf, machtyp, len, nwds, npack)) bad_label_stop(ibuf);
}

}  // namespace twine
