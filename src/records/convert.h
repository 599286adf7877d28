// Conversions between the file form and the in-memory form of a record pair.
//
// The file holds text as big-endian integers and floating values high half
// first; in memory text words hold their characters in reading order and
// floating values are in host order. On a big-endian host both forms are the
// same. Every conversion here is its own inverse: applying it a second time
// gives the words back, which is how the writer restores a caller's buffer.
#pragma once

#include <cstdint>

#include "records/label.h"
#include "records/words.h"

namespace twine {

// A label's character word (kind or name) turned between the two forms.
inline std::int32_t flip_text_word(std::int32_t word) {
  if (!lendian()) return word;
  reverse(word, machtyp.machine == 1 ? 8 : 4);
  return word;
}

// Turns the n data words of a record in place between the two forms. The
// label (in-memory form) decides how: text words of "LABL" and "CHAR"
// records are byte-reversed; with two integer words per floating value the
// floating values (all of them, or the header words of a packed record) have
// their halves exchanged; everything else travels unchanged.
void flip_data_form(const std::int32_t* label, std::int32_t* data, std::int32_t n);

// Whether flip_data_form would change anything for a record of this label:
// on a little-endian host, text records, and with two integer words per
// floating value, floating data. Tested once per pair so that most pairs
// need no call at all.
inline bool data_form_differs(const std::int32_t* label, std::int32_t n) {
  if (n <= 0 || !lendian()) return false;
  if (machtyp.intsize == 2) return true;
  const KindWords& kinds = kind_words();
  return label[kKind] == kinds.labl_kind || label[kKind] == kinds.char_kind;
}

}  // namespace twine
