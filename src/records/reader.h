// Reads one record pair from a unit into a caller's record buffer.
#pragma once

#include <cstdint>

namespace twine {

// Reader status k: negative when a pair is in the buffer.
enum ReadStatus : std::int32_t {
  kReadFull = -2,    // pair read and the buffer is exactly full
  kReadPair = -1,    // pair read with room to spare
  kReadEnd = 0,      // end of file where a label was expected
  kReadCut = 1,      // pair read, data cut to fit the buffer
  kReadFailed = 2,   // a read failed (warning listed)
};

// Reads one record of unit nf, storing its first max(length, 0) words; the
// whole record is consumed. ok false on failure; length set to 0 at end of
// file, kept otherwise. A connection refused because the file is in use by
// another unit (error 48), and a read that the system failed (error 39 from
// a read call, not from the file's content), end the run with the unit
// report.
void rdbuf(std::int32_t nf, std::int32_t* ibuf, std::int32_t& length, bool& ok);

// Reads the next pair of unit iu into ibuf (capacity imax words, label
// included). Sets the status k and the words filled len.
void fbuffin(std::int32_t iu, std::int32_t* ibuf, std::int32_t imax, std::int32_t& k,
             std::int32_t& len);

}  // namespace twine
