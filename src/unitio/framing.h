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

// What the framing of one record held, as unit_take_record found it.
struct RecordFrame {
  std::int64_t bytes = 0;      // data bytes of the record, all its pieces
  // Bytes of the file the record took, its length fields included: what
  // the unit's position moved by (0 when the record could not be taken).
  std::int64_t taken = 0;
  // Each piece's trailing length field gave the size its leading one gave.
  // Readers that only follow leading lengths never look at it; a file whose
  // two fields disagree is not one a writer made.
  bool lengths_agree = true;
  std::int32_t lead = 0;       // of the first piece whose fields disagree
  std::int32_t trail = 0;
};

// Takes the next record as unit_read_words does (the same outcomes, the
// same words stored), and tells how its framing was. With `words` null, or
// n at most 0, no byte is stored: the record is passed over. On a regular
// file the bytes of a large record that the read-ahead does not hold are
// not read at all: the file offset moves past them, and only the trailing
// length field and a short read-ahead after it are read, so that passing
// over a file of large records costs one read per record whatever their
// size. Elsewhere (a pipe, a terminal) they are read and dropped. A file
// that ends inside the record gives error 39 all the same.
Outcome unit_take_record(std::int32_t unit, std::int32_t* words, std::int32_t n,
                         RecordFrame& frame, Handling handling);

// Fills the unit's read-ahead now, as its next read would (the file's first
// read also choosing its read filter): kDone, end of file (-1) or the
// error, handled as `handling` says. Nothing is consumed.
Outcome unit_read_ahead_now(std::int32_t unit, Handling handling);

// unit_read_ahead_now, except that a file read through a filter that
// decodes ahead only begins: its first bytes are decoded meanwhile, and the
// next read waits for them. Units begun one after another are decoded at
// once, where filling each in turn would wait for each in turn.
Outcome unit_read_ahead_begin(std::int32_t unit, Handling handling);

}  // namespace twine
