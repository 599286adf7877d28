// The checksum that POSIX cksum prints: CRC-32 with polynomial 0x04C11DB7,
// most significant bit first, over the data and then over the data length,
// complemented. Lets the benchmark check a file with the system's own tool.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

class Cksum {
 public:
  void update(const void* data, std::size_t size);

  // The value cksum prints for the bytes given so far.
  std::uint32_t value() const;

  std::uint64_t length() const { return length_; }

 private:
  std::uint32_t crc_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace bench
