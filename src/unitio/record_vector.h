// The write side of record framing, shared by the plain record transfer and
// the gathered output: the vector of one write call, built from records
// (each framed by its length fields) and raw bytes. Internal to the unit
// layer.
#pragma once

#include <sys/uio.h>

#include <bit>
#include <cstdint>

#include "unitio/framing.h"
#include "unitio/unit_table.h"

namespace twine {

// The most data bytes one length field may announce; longer records are
// written as chains of subrecords of at most this many bytes (a multiple of
// the word size, so words never straddle subrecords).
inline constexpr std::uint64_t kMaxSubrecord = 2147483636;

inline std::int32_t swap_word(std::int32_t v) {
  return static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(v)));
}

// Whether the unit's words and length fields lie in the file in the
// opposite order to the host's.
inline bool swapped(const UnitEntry& e) {
  return e.big_endian != (std::endian::native == std::endian::big);
}

// The bytes a record takes in the file: its data and the length fields of
// each of its subrecords.
inline std::uint64_t framed_bytes(const WordRecord& r) {
  const std::uint64_t bytes = r.n > 0 ? 4u * static_cast<std::uint64_t>(r.n) : 0u;
  if (bytes <= kMaxSubrecord) return bytes + 8;
  return bytes + 8 * ((bytes + kMaxSubrecord - 1) / kMaxSubrecord);
}

// Gathers the pieces of a write and hands them to the system with as few
// calls as the vector allows. Data words in the host's order are written
// from the caller's memory; swapped words go through the unit's staging
// buffer, so the caller's words are never changed.
class RecordVector {
 public:
  explicit RecordVector(UnitEntry& e) : e_(e) {}

  // Adds bytes that go out as they are (already framed). False when a
  // write made to free room failed.
  bool add_bytes(const char* data, std::uint64_t size);

  // Adds one record, split into subrecords where it is longer than one
  // length field can say. False when a write made to free room failed.
  bool add(const WordRecord& r);

  // Writes what was gathered; true when every byte was written.
  bool flush();

  // Bytes written by the successful flushes so far.
  std::uint64_t written() const { return written_; }

 private:
  static constexpr int kSlots = 48;
  // Transfers of at most this many bytes are joined into one piece.
  static constexpr std::size_t kJoined = 4096;

  void push_length(std::int32_t value);
  bool push_data(const char* data, std::uint64_t size);
  void push(const char* data, std::uint64_t size);

  UnitEntry& e_;
  struct iovec iov_[kSlots];
  std::int32_t lengths_[kSlots];  // a length field lives beside its vector slot
  int count_ = 0;
  std::size_t staged_ = 0;        // words of the staging buffer in this batch
  std::uint64_t written_ = 0;
};

}  // namespace twine
