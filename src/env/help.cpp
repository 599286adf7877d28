/*
 * Answers a lone help or version request by writing straight to descriptor 1, not through a unit,
 * so it can run before process_start.
 */
#include "env/help.h"

#include <sys/uio.h>

#include <string>

#include "unitio/sysio.h"

#ifndef TWINE_VERSION
#error "TWINE_VERSION must name the version of the build"
#endif

namespace twine {
namespace {

constexpr int kStdout = 1;

bool write_text(std::string_view text) {
  // The vector points into `text`, which write_all only reads.
  struct iovec iov = {const_cast<char*>(text.data()), text.size()};
  return write_all(kStdout, &iov, 1);
}

}  // namespace

int show_usage(std::string_view usage) { return write_text(usage) ? 0 : 1; }

int show_version(std::string_view program) {
  // Built whole first, so name, version and newline go out in one write_all call.
  std::string line(program);
  line += ' ';
  line += TWINE_VERSION;
  line += '\n';
  return write_text(line) ? 0 : 1;
}

int help_or_version(int argc, char** argv, std::string_view program, std::string_view usage) {
  // argc counts the program name too: `twine --help x` has 3 and gives -1.
  if (argc != 2) return -1;
  const std::string_view arg = argv[1];
  if (arg == "--help" || arg == "-h") return show_usage(usage);
  if (arg == "--version") return show_version(program);
  return -1;
}

}  // namespace twine
