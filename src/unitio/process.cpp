#include "unitio/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <string_view>

#include "unitio/lines.h"
#include "unitio/sysio.h"
#include "unitio/text.h"
#include "unitio/units.h"

namespace twine {
namespace {

// The argument list as the system passed it, kept for the whole run.
struct Arguments {
  int count = 0;
  char** values = nullptr;
};

Arguments& arguments() {
  static Arguments args;
  return args;
}

// Opens /dev/null on each of descriptors 0, 1 and 2 that the caller left
// closed (0 for reading, 1 and 2 for writing). Otherwise the first files
// the run opens would get those numbers: the listing would be written into
// an input, a report into the output. Going in order, each open gets the
// lowest free descriptor, the one being filled.
void fill_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) == fd) continue;
    // Without /dev/null the descriptor is still taken, by a handle that
    // can neither read nor write: a transfer on it fails and is reported.
    ::open("/", O_PATH);
  }
}

}  // namespace

void process_start(int argc, char** argv, std::string_view program) {
  fill_closed_standard_descriptors();
  arguments() = {argc, argv};
  units_start(program);
}

std::int32_t arg_count() {
  return arguments().count > 0 ? arguments().count - 1 : 0;
}

void arg_get(std::int32_t k, std::span<char> field) {
  const Arguments& args = arguments();
  if (k < 0 || k >= args.count || args.values == nullptr || args.values[k] == nullptr) {
    text_assign(field, "");
    return;
  }
  text_assign(field, args.values[k]);
}

void stop_run() {
  std::int32_t unit = 0;
  if (units_close_all(&unit) != kDone) unit_fatal(unit, kErrWrite);
  std::exit(0);
}

void abort_run() {
  // Unit 0 is standard error unless its variable redirected it; should that
  // unit fail, the notice still reaches descriptor 2.
  constexpr std::string_view line = "abort: Ostrane Abort Called\n";
  const std::string_view notice = line.substr(0, line.size() - 1);
  if (unit_write_line(0, notice, take_errors) != kDone) {
    write_bytes(2, line.data(), line.size());
  }
  units_close_all();
  std::exit(134);
}

}  // namespace twine
