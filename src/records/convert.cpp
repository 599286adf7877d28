#include "records/convert.h"

#include <utility>

#include "records/label.h"
#include "records/words.h"
#include "records/wrap32.h"

namespace twine {
namespace {

// Exchanges the halves of the first `pairs` two-word values that lie whole
// within the n words.
void exchange_halves(std::int32_t* data, std::int32_t n, std::int32_t pairs) {
  for (std::int32_t p = 0; p < pairs && 2 * p + 1 < n; ++p) std::swap(data[2 * p], data[2 * p + 1]);
}

}  // namespace

void flip_data_form(const std::int32_t* label, std::int32_t* data, std::int32_t n) {
  if (n <= 0 || !lendian()) return;
  const std::int32_t kind = label[kKind];
  const std::int32_t npack = wrap_abs(label[kNpack]);
  const KindWords& kinds = kind_words();
  if (kind == kinds.labl_kind || kind == kinds.char_kind) {
    // flip_text_word for every word, with its tests made once for the record.
    if (machtyp.machine == 1) return;  // an 8-byte reversal leaves 4-byte words alone
    for (std::int32_t i = 0; i < n; ++i) {
      data[i] = static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(data[i])));
    }
    return;
  }
  if (machtyp.intsize != 2) return;
  if (npack == 0 || npack == 1) {
    exchange_halves(data, n, n / 2);
  } else if (npack >= 2) {
    // Only the floating header words of a packed record; "SPEC" has one more.
    exchange_halves(data, n, kind == kinds.spec_kind ? 3 : 2);
  }
}

}  // namespace twine
