/*
 * Passes text to the C library's buffered streams and reports failed standard output as false.
 */
#include "tools/tool_output.h"

#include <cstdio>
#include <string>

namespace twine {

bool out_write(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

// The stream's error flag is sticky, so an earlier failed write still gives false here.
bool out_flush() { return std::fflush(stdout) == 0 && !std::ferror(stdout); }

void tool_error(std::string_view program, std::string_view message) {
  std::fflush(stdout);
  std::string line(program);
  line += ": ";
  line += message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace twine
