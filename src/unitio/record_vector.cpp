#include "unitio/record_vector.h"

#include <algorithm>
#include <cstring>

#include "unitio/sysio.h"

namespace twine {

bool RecordVector::add_bytes(const char* data, std::uint64_t size) {
  if (size == 0) return true;
  if (count_ + 1 > kSlots && !flush()) return false;
  push(data, size);
  return true;
}

bool RecordVector::add(const WordRecord& r) {
  const std::uint64_t bytes = r.n > 0 ? 4u * static_cast<std::uint64_t>(r.n) : 0u;
  const char* data = reinterpret_cast<const char*>(r.words);
  std::uint64_t done = 0;
  bool first = true;
  do {
    const std::uint64_t piece = std::min(bytes - done, kMaxSubrecord);
    const bool last = done + piece == bytes;
    const auto len = static_cast<std::int32_t>(piece);
    if (count_ + 3 > kSlots && !flush()) return false;
    // A negative leading length says another subrecord follows, a negative trailing one that
    // another came before: 2147483640 bytes go out as -2147483636, data, 2147483636, then 4, data,
    // -4.
    push_length(last ? len : -len);
    if (piece > 0 && !push_data(data + done, piece)) return false;
    // Swapped data may have taken several slots, so room is checked again.
    if (count_ + 1 > kSlots && !flush()) return false;
    push_length(first ? len : -len);
    done += piece;
    first = false;
  } while (done < bytes);
  return true;
}

bool RecordVector::flush() {
  if (count_ == 0) return true;
  // Sized before the transfer, which consumes the vector; counted only
  // once every byte is out, so a failed write never moves the position.
  std::uint64_t bytes = 0;
  for (int i = 0; i < count_; ++i) bytes += iov_[i].iov_len;
  bool ok = false;
  if (count_ > 1 && bytes <= kJoined) {
    // A small transfer goes out as one piece: the system walks a vector of
    // six pieces (a pair's lengths, label and data) at a cost that shows
    // when every pair is a call of its own.
    char joined[kJoined];
    std::size_t at = 0;
    for (int i = 0; i < count_; ++i) {
      std::memcpy(joined + at, iov_[i].iov_base, iov_[i].iov_len);
      at += iov_[i].iov_len;
    }
    ok = unit_put_buffer(e_, joined, at);
  } else {
    ok = unit_put(e_, iov_, count_);
  }
  if (ok) written_ += bytes;
  count_ = 0;
  staged_ = 0;
  return ok;
}

void RecordVector::push_length(std::int32_t value) {
  // The vector entry points at this slot, so its value must stand until the flush.
  std::int32_t& slot = lengths_[count_];
  slot = swapped(e_) ? swap_word(value) : value;
  push(reinterpret_cast<const char*>(&slot), sizeof slot);
}

// A full staging buffer is written before it is filled again.
bool RecordVector::push_data(const char* data, std::uint64_t size) {
  if (!swapped(e_)) {
    push(data, size);
    return true;
  }
  if (!e_.wstage) e_.wstage = std::make_unique<std::int32_t[]>(kStageWords);
  const auto* words = reinterpret_cast<const std::int32_t*>(data);
  std::uint64_t left = size / 4;
  while (left > 0) {
    // Earlier entries still point into the staging buffer, so it is reused only after a flush,
    // which sets staged_ back to 0.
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

void RecordVector::push(const char* data, std::uint64_t size) {
  iov_[count_] = {const_cast<char*>(data), static_cast<std::size_t>(size)};
  ++count_;
}

}  // namespace twine
