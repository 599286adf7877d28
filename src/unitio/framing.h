// Unformatted sequential records: a 4-byte length, the data, the length
// again. Transfers of one record to or from a block of 4-byte words.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "unitio/outcome.h"

namespace twine {

// Writes one record holding the first max(n, 0) words of `words`. The record
// reaches the operating system before the call returns. A unit standing
// inside existing data cuts the file first, so that the record ends it.
Outcome unit_write_words(std::int32_t unit, const std::int32_t* words, std::int32_t n,
                         Handling handling);

// One record of a multi-record write.
struct WordRecord {
  const std::int32_t* words;
  std::int32_t n;
};

// Writes several records in order with a single system call where the sizes
// allow; the outcome is that of the whole transfer.
Outcome unit_write_records(std::int32_t unit, std::span<const WordRecord> records,
                           Handling handling);

// Reads the next record and stores its first max(n, 0) words in `words`.
// A longer record is passed over after them; a shorter one gives error 67
// with the words it held stored. Never stores more than n words. A file
// ending inside the record, and a read call that fails, give error 39;
// unit_error_cause() tells the two apart. A unit that cannot be made ready
// (a pipe whose open is refused at this first read) gives the open's error,
// with Cause::open.
Outcome unit_read_words(std::int32_t unit, std::int32_t* words, std::int32_t n, Handling handling);

// The first length field of a unit's file, kept so that a file written in
// the other byte order can be told from a damaged one.
struct FirstLength {
  bool known = false;                   // a read since connection or rewind took it whole
  std::array<unsigned char, 4> bytes{};  // as they lie in the file, before any swap
  bool unit_big_endian = false;         // the order the unit reads length fields in
  bool order_found = false;  // that order is the field's, not the one set for the unit
};

// The first length field of the file connected to `unit`, as the unit's
// reads found it.
FirstLength unit_first_length(std::int32_t unit);

}  // namespace twine
