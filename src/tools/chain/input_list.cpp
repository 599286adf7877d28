#include "tools/chain/input_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/common/options/line_input.h"
#include "tools/common/text/text_form.h"
#include "tools/common/report/tool_output.h"
#include "unitio/outcome.h"
#include "unitio/units.h"

namespace twine {
namespace {

// The exit status of a file error: its number, as the unit layer's reports
// give it.
int file_status(Outcome error) { return static_cast<int>(error) % 256; }

// Whether `name` is the file open on `fd` (under any name).
bool names_file(const std::string& name, int fd) {
  struct stat open_file {};
  struct stat named {};
  return ::fstat(fd, &open_file) == 0 && S_ISREG(open_file.st_mode) &&
         ::stat(name.c_str(), &named) == 0 && named.st_dev == open_file.st_dev &&
         named.st_ino == open_file.st_ino;
}

// The file the run writes that is the list open on `fd`, empty if none.
std::string written_list(const ChainArgs& a, int fd) {
  if (a.output != "-" && names_file(a.output, fd)) return a.output;
  if (a.has_listing && names_file(a.listing, fd)) return a.listing;
  if (a.has_dropped && names_file(a.dropped, fd)) return a.dropped;
  return {};
}

}  // namespace

InputListResult read_names(int fd, std::string_view source, std::vector<std::string>& names) {
  LineInput lines(fd);
  std::size_t number = 0;
  for (;;) {
    std::string_view line;
    const LineInput::Got got = lines.next(line);
    if (got == LineInput::Got::end) return {};
    if (got == LineInput::Got::failed) {
      return {file_status(kErrRead), "cannot read the list of inputs " + printable(source) + ": " +
                                         std::strerror(errno)};
    }
    ++number;
    if (line.empty()) continue;
    if (line.find('\0') != std::string_view::npos) {
      return {kToolUsage, printable(source) + " line " + std::to_string(number) +
                              ": a name holds a NUL byte; write one file name a line"};
    }
    names.emplace_back(line);
  }
}

InputListResult read_input_list(ChainArgs& a) {
  const bool from_stdin = a.inputs_from == "-";
  const std::string source = from_stdin ? "standard input" : a.inputs_from;
  const int fd = from_stdin ? 0 : ::open(a.inputs_from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int open_errno = errno;
    return {file_status(open_error_number(open_errno)),
            "cannot open the list of inputs " + printable(source) + ": " +
                std::strerror(open_errno) + "; check the name given to --inputs-from"};
  }
  InputListResult result;
  if (const std::string written = written_list(a, fd); !written.empty()) {
    result = {file_status(kErrInUse), "the list of inputs " + printable(source) +
                                          " is the file " + printable(written) +
                                          " this run would write; name another file"};
  } else {
    result = read_names(fd, source, a.inputs);
  }
  if (!from_stdin) ::close(fd);
  if (result.status == 0) {
    if (std::string problem = check_chain_inputs(a); !problem.empty()) {
      result = {kToolUsage, problem + " (try --help)"};
    }
  }
  return result;
}

}  // namespace twine
