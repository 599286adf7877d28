#include "tools/common/report/tool_output.h"

#include <sys/uio.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "unitio/status_line.h"
#include "unitio/sysio.h"

namespace twine {
namespace {

// Standard output gathers here and goes out one buffer-full per write call.
// The writes go through the unit layer's transfer wrappers, which wait for
// a non-blocking descriptor instead of failing on it.
constexpr std::size_t kOutBuffer = 64 * 1024;

struct StandardOutput {
  char bytes[kOutBuffer];
  std::size_t used = 0;
  bool failed = false;
  int error = 0;  // errno of the failed write
};

StandardOutput& standard_output() {
  static StandardOutput out;
  return out;
}

}  // namespace

bool out_write(std::string_view text) {
  StandardOutput& out = standard_output();
  if (out.failed) return false;
  if (text.size() <= kOutBuffer - out.used) {
    std::memcpy(out.bytes + out.used, text.data(), text.size());
    out.used += text.size();
    return true;
  }
  // Full: what is gathered and the new text leave in one call.
  struct iovec iov[2] = {{out.bytes, out.used}, {const_cast<char*>(text.data()), text.size()}};
  out.used = 0;
  out.failed = !write_all(1, iov, 2);
  if (out.failed) out.error = errno;
  return !out.failed;
}

bool out_flush() {
  StandardOutput& out = standard_output();
  if (!out.failed && out.used > 0) {
    out.failed = !write_bytes(1, out.bytes, out.used);
    if (out.failed) out.error = errno;
  }
  out.used = 0;
  return !out.failed;
}

int out_error() { return standard_output().error; }

void tool_error(std::string_view program, std::string_view message) {
  out_flush();
  status_line_clear();
  std::string line(program);
  line += ": ";
  line += message;
  line += '\n';
  write_bytes(2, line.data(), line.size());
}

}  // namespace twine
