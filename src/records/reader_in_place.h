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

// A small pair the in-place path takes, as it lies in the read-ahead of its
// unit (valid until that unit is read again): its file bytes, its keys in
// their in-memory form, and what storing its words takes.
struct InPlacePair {
  const char* at = nullptr;
  std::size_t size = 0;
  std::int64_t byte = 0;    // where it starts in its file
  bool as_written = false;  // its file words are those the writer gives its words
  bool canonical = false;   // and the same as its words in memory (PairBytes)
  std::int32_t step = 0;
  std::int32_t name = 0;
  std::int32_t level = 0;
  std::int32_t words = 0;   // data words
  std::int32_t k = 0;       // the status fbuffin_split gives it
  bool flips = false;       // its data words differ between file and memory
};

// fbuffin_in_place in two halves, for a reader that may want a pair's bytes
// and keys only: take_in_place takes the next pair of unit iu when
// fbuffin_in_place would, and consumes it (the unit then stands where that
// leaves it, and last_pair_start() gives where the pair began), storing
// nothing; false, with nothing consumed, when fbuffin_in_place would give
// false. store_in_place then stores the words of a pair just taken, while
// its bytes still lie where they were, and sets k, len, at and bytes as
// fbuffin_in_place does.
bool take_in_place(std::int32_t iu, const PairBuffers& to, InPlacePair& pair);
void store_in_place(const InPlacePair& pair, const PairBuffers& to, std::int32_t& k,
                    std::int32_t& len, std::int32_t*& at, PairBytes& bytes);

// take_in_place for a reader that accepts only pairs as the writer writes
// them: the pair is taken only when it is as_written (its label fields in
// the writer's form and each record's trailing length field like its
// leading one), else nothing is consumed and the caller reads it the plain
// way, where its damage is found.
bool take_as_written(std::int32_t iu, const PairBuffers& to, InPlacePair& pair);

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
