#include "unitio/framing.h"

#include <sys/uio.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "unitio/sysio.h"
#include "unitio/unit_table.h"

namespace twine {
namespace {

// The most data bytes one length field may announce; longer records are
// written as chains of subrecords of at most this many bytes (a multiple of
// the word size, so words never straddle subrecords).
constexpr std::uint64_t kMaxSubrecord = 2147483636;

// Data of a record at least this long is read straight into the caller's
// memory; the read-ahead buffer then only catches a short tail (the trailing
// length and what follows it). Deciding by the size of the record, not by
// what is left when the buffer runs dry, matters: a 128 KiB refill in the
// middle of a large record would swallow most of the next one and every
// later record would be copied through the buffer.
constexpr std::size_t kDirectRead = 16 * 1024;
constexpr std::size_t kDirectTail = 1024;

std::int32_t swap_word(std::int32_t v) {
  return static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(v)));
}

// Whether the unit's words and length fields lie in the file in the
// opposite order to the host's.
bool swapped(const UnitEntry& e) { return e.big_endian != (std::endian::native == std::endian::big); }

std::size_t buffered(const UnitEntry& e) { return e.rlen - e.rpos; }

// Refills the empty read-ahead buffer with what one read gives. Returns the
// bytes now buffered (0 at end of file) or -1 on an error.
ssize_t refill(UnitEntry& e) {
  e.rpos = e.rlen = 0;
  const ssize_t got = read_available(e.fd, e.rbuf.get(), kReadAhead);
  if (got > 0) e.rlen = static_cast<std::size_t>(got);
  return got;
}

// How a piece of the file was taken: whole, cut short by the end of the
// file, or not at all because a read call failed.
enum class Took { whole, file_ended, read_failed };

// Stores the next `count` bytes of the file at `dest` (nullptr: passes over
// them). With `direct`, bytes not yet buffered go straight to `dest` in one
// transfer that also refills a short read-ahead tail.
Took take(UnitEntry& e, char* dest, std::uint64_t count, bool direct) {
  while (count > 0) {
    if (buffered(e) == 0) {
      if (dest != nullptr && direct) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, SSIZE_MAX));
        const ssize_t got = read_split(e.fd, {dest, want}, {e.rbuf.get(), kDirectTail}, want);
        if (got < 0) return Took::read_failed;
        if (static_cast<std::size_t>(got) < want) return Took::file_ended;
        e.rpos = 0;
        e.rlen = static_cast<std::size_t>(got) - want;
        dest += want;
        count -= want;
        continue;
      }
      const ssize_t got = refill(e);
      if (got < 0) return Took::read_failed;
      if (got == 0) return Took::file_ended;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, buffered(e)));
    if (dest != nullptr) {
      std::memcpy(dest, e.rbuf.get() + e.rpos, n);
      dest += n;
    }
    e.rpos += n;
    count -= n;
  }
  return Took::whole;
}

// Reads one 4-byte length field.
Took take_length(UnitEntry& e, std::int32_t& value) {
  const Took took = take(e, reinterpret_cast<char*>(&value), sizeof value, false);
  if (took == Took::whole && swapped(e)) value = swap_word(value);
  return took;
}

// Error 39 for a record that could not be taken whole: from the system when
// a read call failed, from the content when the file ended inside it.
Outcome read_failure(UnitEntry& e, Took took, Handling handling) {
  return unit_fail(e, kErrRead, handling,
                   took == Took::read_failed ? Cause::system : Cause::other);
}

// Builds the vectors of a write: each record becomes one or more subrecords,
// each a leading length, its data and a trailing length.
class RecordVector {
 public:
  explicit RecordVector(UnitEntry& e) : e_(e) {}

  bool add(const WordRecord& r) {
    const std::uint64_t bytes = r.n > 0 ? 4u * static_cast<std::uint64_t>(r.n) : 0u;
    const char* data = reinterpret_cast<const char*>(r.words);
    std::uint64_t done = 0;
    bool first = true;
    do {
      const std::uint64_t piece = std::min(bytes - done, kMaxSubrecord);
      const bool last = done + piece == bytes;
      const auto len = static_cast<std::int32_t>(piece);
      if (count_ + 3 > kSlots && !flush()) return false;
      push_length(last ? len : -len);
      if (piece > 0 && !push_data(data + done, piece)) return false;
      if (count_ + 1 > kSlots && !flush()) return false;
      push_length(first ? len : -len);
      done += piece;
      first = false;
    } while (done < bytes);
    return true;
  }

  // Writes what was gathered; true when every byte was written.
  bool flush() {
    if (count_ == 0) return true;
    // Sized before the transfer, which consumes the vector; counted only
    // once every byte is out, so a failed write never moves the position.
    std::uint64_t bytes = 0;
    for (int i = 0; i < count_; ++i) bytes += iov_[i].iov_len;
    const bool ok = write_all(e_.fd, iov_, count_);
    if (ok) written_ += bytes;
    count_ = 0;
    staged_ = 0;
    return ok;
  }

  std::uint64_t written() const { return written_; }

 private:
  static constexpr int kSlots = 48;

  void push_length(std::int32_t value) {
    std::int32_t& slot = lengths_[count_];
    slot = swapped(e_) ? swap_word(value) : value;
    push(reinterpret_cast<const char*>(&slot), sizeof slot);
  }

  // Data words in the host's order go out from the caller's memory as they
  // are. Swapped words go through the unit's staging buffer a chunk at a
  // time, so the caller's words are never changed; a full buffer is written
  // before it is filled again.
  bool push_data(const char* data, std::uint64_t size) {
    if (!swapped(e_)) {
      push(data, size);
      return true;
    }
    if (!e_.wstage) e_.wstage = std::make_unique<std::int32_t[]>(kStageWords);
    const auto* words = reinterpret_cast<const std::int32_t*>(data);
    std::uint64_t left = size / 4;
    while (left > 0) {
      if ((staged_ == kStageWords || count_ + 1 > kSlots) && !flush()) return false;
      const std::uint64_t n = std::min<std::uint64_t>(left, kStageWords - staged_);
      std::int32_t* into = e_.wstage.get() + staged_;
      for (std::uint64_t i = 0; i < n; ++i) into[i] = swap_word(words[i]);
      push(reinterpret_cast<const char*>(into), 4 * n);
      staged_ += static_cast<std::size_t>(n);
      words += n;
      left -= n;
    }
    return true;
  }

  void push(const char* data, std::uint64_t size) {
    iov_[count_] = {const_cast<char*>(data), static_cast<std::size_t>(size)};
    ++count_;
  }

  UnitEntry& e_;
  struct iovec iov_[kSlots];
  std::int32_t lengths_[kSlots];  // a length field lives beside its vector slot
  int count_ = 0;
  std::size_t staged_ = 0;        // words of the staging buffer in this batch
  std::uint64_t written_ = 0;
};

}  // namespace

Outcome unit_write_records(std::int32_t unit, std::span<const WordRecord> records,
                           Handling handling) {
  UnitEntry& e = unit_entry(unit);
  if (Outcome err = unit_ready(e, UnitForm::unformatted, true, handling); err != kDone) return err;
  if (records.empty()) return kDone;  // nothing written, so nothing cut either
  if (unit_drop_read_ahead(e) != kDone || unit_cut_before_write(e) != kDone) {
    return unit_fail(e, kErrWrite, handling, Cause::system);
  }
  RecordVector vec(e);
  bool ok = true;
  for (const WordRecord& r : records) {
    if (!(ok = vec.add(r))) break;
  }
  ok = ok && vec.flush();
  e.position += static_cast<std::int64_t>(vec.written());
  if (!ok) return unit_fail(e, kErrWrite, handling, Cause::system);
  unit_after_write(e);
  return kDone;
}

Outcome unit_write_words(std::int32_t unit, const std::int32_t* words, std::int32_t n,
                         Handling handling) {
  const WordRecord record{words, n};
  return unit_write_records(unit, std::span(&record, 1), handling);
}

Outcome unit_read_words(std::int32_t unit, std::int32_t* words, std::int32_t n, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  if (Outcome err = unit_ready(e, UnitForm::unformatted, false, handling); err != kDone) return err;
  // Not zero-filled: a unit that reads large records straight into the
  // caller's memory only ever touches the start of it, and a run may read
  // a thousand units.
  if (!e.rbuf) e.rbuf = std::make_unique_for_overwrite<char[]>(kReadAhead);
  e.touched = true;

  // At a record boundary with no byte left: end of file.
  if (buffered(e) == 0) {
    const ssize_t got = refill(e);
    if (got < 0) return unit_fail(e, kErrRead, handling, Cause::system);
    if (got == 0) return unit_end(e, handling);
  }

  const std::uint64_t want = n > 0 ? 4u * static_cast<std::uint64_t>(n) : 0u;
  char* dest = reinterpret_cast<char*>(words);
  std::uint64_t stored = 0;
  std::uint64_t consumed = 0;
  bool more = true;
  while (more) {
    std::int32_t lead = 0;
    std::int32_t trail = 0;
    if (const Took t = take_length(e, lead); t != Took::whole) return read_failure(e, t, handling);
    // The most negative length has no magnitude: no writer produces it.
    if (lead == INT32_MIN) return unit_fail(e, kErrRead, handling);
    more = lead < 0;
    const std::uint64_t len = static_cast<std::uint64_t>(lead < 0 ? -static_cast<std::int64_t>(lead) : lead);
    const std::uint64_t into = std::min(len, want - stored);
    const bool direct = into >= kDirectRead;
    Took t = take(e, dest + stored, into, direct);
    if (t == Took::whole) t = take(e, nullptr, len - into, false);
    if (t == Took::whole) t = take_length(e, trail);
    if (t != Took::whole) return read_failure(e, t, handling);
    stored += into;
    consumed += len + 8;
  }
  e.position += static_cast<std::int64_t>(consumed);
  if (swapped(e)) {
    for (std::uint64_t i = 0; i < stored / 4; ++i) words[i] = swap_word(words[i]);
  }
  if (stored < want) return unit_fail(e, kErrShortRecord, handling);
  return kDone;
}

}  // namespace twine
