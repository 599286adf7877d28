#include "gen/paircopy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gen/framing.h"
#include "gen/sink.h"

namespace bench {

namespace {

// The first block size; a pair larger than the block doubles it, up to a
// bound far above any pair the merge's buffers take (616652 words).
constexpr std::size_t kBlock = 1u << 20;
constexpr std::size_t kLargestBlock = 64u << 20;

// Appends the pairs of `path` to `out` through `buf`. Returns false after a
// message.
bool copy_one(int out, const std::string& path, std::vector<char>& buf) {
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    std::fprintf(stderr, "twine-bench-gen: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  std::size_t begin = 0, end = 0;
  std::uint64_t offset = 0;  // of buf[begin] in the input
  bool ok = true;
  for (;;) {
    const std::int64_t n = pair_length(buf.data() + begin, end - begin);
    if (n > 0) {
      if (!write_all(out, buf.data() + begin, static_cast<std::size_t>(n))) {
        std::fprintf(stderr, "twine-bench-gen: writing the copy failed: %s\n", std::strerror(errno));
        ok = false;
        break;
      }
      begin += static_cast<std::size_t>(n);
      offset += static_cast<std::uint64_t>(n);
      continue;
    }
    // Keep the unfinished pair and read the next block behind it.
    std::memmove(buf.data(), buf.data() + begin, end - begin);
    end -= begin;
    begin = 0;
    if (n == 0 && end == buf.size() && buf.size() < kLargestBlock) buf.resize(2 * buf.size());
    ssize_t r = 0;
    if (n == 0 && end < buf.size()) {
      do r = ::read(in, buf.data() + end, buf.size() - end);
      while (r < 0 && errno == EINTR);
    }
    if (r < 0) {
      std::fprintf(stderr, "twine-bench-gen: reading %s failed: %s\n", path.c_str(), std::strerror(errno));
      ok = false;
      break;
    }
    if (r > 0) {
      end += static_cast<std::size_t>(r);
      continue;
    }
    if (n == 0 && end == buf.size()) {
      std::fprintf(stderr, "twine-bench-gen: %s: a pair at byte %llu is larger than %zu bytes\n",
                   path.c_str(), static_cast<unsigned long long>(offset), buf.size());
      ok = false;
    } else if (n < 0 || end > 0) {
      std::fprintf(stderr, "twine-bench-gen: %s: bad record framing at byte %llu\n", path.c_str(),
                   static_cast<unsigned long long>(offset));
      ok = false;
    }
    break;
  }
  ::close(in);
  return ok;
}

}  // namespace

int copy_pairs(const std::string& out, const std::vector<std::string>& inputs) {
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::fprintf(stderr, "twine-bench-gen: cannot create %s: %s\n", out.c_str(), std::strerror(errno));
    return 1;
  }
  std::vector<char> buf(kBlock);
  bool ok = true;
  for (const std::string& path : inputs) {
    if (!(ok = copy_one(fd, path, buf))) break;
  }
  if (::close(fd) != 0 && ok) {
    std::fprintf(stderr, "twine-bench-gen: closing %s failed: %s\n", out.c_str(), std::strerror(errno));
    ok = false;
  }
  return ok ? 0 : 1;
}

}  // namespace bench
