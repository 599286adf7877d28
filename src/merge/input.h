// One input of a merge: its unit, its record buffer and its counts, with the
// read of its next pair and the write of its pair to the output. Shared by
// the two-input merge and the merge of many inputs.
#pragma once

#include <cstdint>

#include "merge/merge_rule.h"
#include "records/label.h"
#include "records/reader.h"
#include "records/reader_in_place.h"
#include "records/wrap32.h"
#include "unitio/in_place.h"

namespace twine {

// Capacity of each record buffer in words.
inline constexpr std::int32_t kBufferWords = 616652;

// Which pairs an input gives to the merge, decided on each label as it is
// read: a pair not taken is skipped there and never meets the merge. A plain
// function and its context rather than a virtual call, so that an input
// without a filter pays one test of a pointer a pair.
struct PairFilter {
  bool (*takes)(const void* context, const std::int32_t* label) = nullptr;  // nullptr: every pair
  const void* context = nullptr;
};

struct Input {
  // An input reading into its record buffer (kBufferWords words, zero-filled
  // before the first read) and, when given, keeping each pair that fits in
  // a small buffer of its own instead (zero-filled too).
  Input(std::int32_t input_unit, std::int32_t* record_buffer, std::int32_t* small_buffer = nullptr,
        std::int32_t small_buffer_words = 0)
      : unit(input_unit),
        buf(record_buffer),
        buffers{record_buffer, kBufferWords, small_buffer, small_buffer_words} {}

  std::int32_t unit;
  std::int32_t* buf;       // the buffer holding the pair, or the label last read
  PairBuffers buffers;     // where the reader may put a pair
  std::int32_t len = 0;    // words of the pair in buf, as the reader gave them
  bool eof = false;        // no more pairs to give
  bool read = true;        // its current pair is used up
  std::int32_t nrr = 0;    // pairs read
  std::int32_t nr = 0;     // pairs written to the output
  std::int32_t nd = 0;     // pairs dropped (counted by the merge of many inputs)
  std::int32_t ns = 0;     // pairs read and skipped by the filter (counted in nrr too)
  PairFilter filter;       // the pairs this input gives; by default every one
  // Whether a small pair that lies whole in the read-ahead is read in place
  // (reader_in_place.h) and, when its file form is canonical, written from
  // there as it lies; false keeps every pair to the plain reader and writer,
  // which give the same results.
  bool in_place = true;
  PairBytes bytes;         // the file bytes of the pair in buf, when they may be written as they are
};

// What read_next did.
enum class ReadNext {
  none,      // no read was due: the pair is not used up, or the input has ended
  pair,      // a pair is in the buffer
  ended,     // end of file: the input has ended
  damaged,   // the reader listed a warning: the input has ended there
};

// Reads the next pair of an input whose pair is used up, unless it has
// ended. An input ends for good at its end of file or at trouble the reader
// has listed; the buffer keeps the label last read either way. With a
// filter, the pairs it does not take are read, counted in nrr and ns, and
// passed by: the input behaves as the file of the pairs it takes would, up
// to its end. A damaged pair ends it whatever its label; an input that ends
// after skipped pairs, with no new label read, leaves the keys of the last
// pair it gave (all zero if none) in its buffer, as that file would.
inline ReadNext read_next(Input& in);

// The first thing read_next tries, for an input whose pair is used up and
// that has not ended: its next pair read in place (reader_in_place.h), for
// an input that takes every pair. False, with nothing consumed, when
// read_next must read it the plain way.
inline bool read_next_in_place(Input& in) {
  std::int32_t k = 0;
  if (!in.in_place || in.filter.takes != nullptr ||
      !fbuffin_in_place(in.unit, in.buffers, k, in.len, in.buf, in.bytes)) {
    return false;
  }
  in.nrr = wrap_add(in.nrr, 1);
  in.read = false;
  return true;
}

// read_next for a pair that cannot be read in place: the plain reader.
ReadNext read_next_plain(Input& in);

// (Inline, so that an input with nothing to read, or whose pair is read in
// place, costs its caller no call to the plain reader's loop.)
inline ReadNext read_next(Input& in) {
  if (!in.read || in.eof) return ReadNext::none;
  // A small pair whole in the read-ahead: always a pair read, as the plain
  // reader gives it.
  if (read_next_in_place(in)) return ReadNext::pair;
  return read_next_plain(in);
}

// Writes the pair of an input to the output unit and counts it. A failed
// write ends the run with the unit layer's report for that error: a merged
// file that is empty or cut must never look like a success.
void write_pair(std::int32_t output, Input& in);

// write_pair into the output's gathered block (unitio/gather.h), for a
// merge that hands its output to the system a block at a time. A pair
// whose file bytes may be written as they are is copied as it lies.
void gather_pair_words(std::int32_t output, Input& in);
inline void gather_pair(std::int32_t output, Input& in) {
  if (in.bytes.at == nullptr || !unit_gather_in_place(output, in.bytes.at, in.bytes.size)) {
    gather_pair_words(output, in);
  }
  in.nr = wrap_add(in.nr, 1);
}

// Pairs of one input that a merge gives out one after another (count, 1 or
// more). With `bytes` null, one pair, which the input's buffer holds as for
// any pair given out; otherwise `bytes` holds the file bytes of them all,
// one after the other in its unit's read-ahead, each in the form the writer
// gives it, and the input's buffer may hold a pair read after them. Valid
// until the merge goes on.
struct PairRun {
  Input* in = nullptr;  // nullptr: the merge has ended
  std::size_t count = 0;
  PairBytes bytes;
};

// gather_pair for each pair of the run. A run given by its bytes needs an
// output that takes file bytes in its block (unit_gathers_in_place).
void gather_run(std::int32_t output, const PairRun& run);

// Ends the output at the normal end of a merge, before any listing line
// claims that end: an older result that no pair of this run replaced is
// emptied, and the file is closed with its close checked, since some file
// systems report a failed write only then. A failure ends the run with the
// unit layer's report.
void finish_output(std::int32_t output);

// The input as the merge order rule sees it: whether it holds a pair, and
// the keys of the label in its buffer (all zero if none was ever read).
inline MergeInput merge_view(const Input& in) {
  return {!in.eof, {in.buf[kStep], in.buf[kName], in.buf[kLevel]}};
}

}  // namespace twine
