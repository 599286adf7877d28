// The reader's path for a small pair that lies whole in its unit's
// read-ahead: the label taken where it lies, the data copied once, and,
// when the pair's file form is the very form the writer gives it, the
// pair's file bytes offered to the writer as they are. Beside the plain
// reader of reader.h, which it leaves every other pair to; for the pairs it
// takes it gives what fbuffin_split gives: the same status, words, buffer
// and position, the same buffers filled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/reader.h"

namespace twine {

// A pair's file bytes, framing included, where they still lie in the
// read-ahead of its unit: valid until that unit is read again. Null when the
// pair's file form is not its canonical one (the form the writer gives the
// pair from the buffer), so that only its words may be written.
struct PairBytes {
  const char* at = nullptr;
  std::size_t size = 0;
};

// Reads the next pair of unit iu into `to` as fbuffin_split would, when it
// lies whole in the unit's read-ahead, each of its two records of one piece
// with the lengths its label implies, fits the small buffer (if there is
// one), and its label describes it without fault; sets k, len and at as
// fbuffin_split would, and `bytes` (null when the file form is not
// canonical). Otherwise returns false, having consumed nothing: the caller
// reads the pair with fbuffin_split (the label may already stand in the
// buffer where fbuffin_split then stores the same words).
bool fbuffin_in_place(std::int32_t iu, const PairBuffers& to, std::int32_t& k, std::int32_t& len,
                      std::int32_t*& at, PairBytes& bytes);

}  // namespace twine
