// A file written through a large buffer, with every write checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Writes all `size` bytes to `fd`, going on after partial writes and
// interruptions; false when a write fails or writes nothing.
bool write_all(int fd, const char* data, std::size_t size);

class FileSink {
 public:
  // Creates or truncates `path`, to be written through a buffer of
  // `buffer` bytes; ok() tells whether that worked.
  FileSink(const std::string& path, std::size_t buffer);
  ~FileSink();
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void write(const char* data, std::size_t size);

  // Writes what is buffered and closes the file; false if any write failed.
  bool close();

  bool ok() const { return ok_; }
  std::uint64_t bytes() const { return bytes_; }

 private:
  void drain();

  int fd_ = -1;
  bool ok_ = true;
  std::uint64_t bytes_ = 0;
  std::vector<char> buf_;
  std::size_t used_ = 0;
};

}  // namespace bench
