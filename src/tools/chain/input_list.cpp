/*
 * Turns a list of file names, one a line, into further inputs of a run, and reports a failure as a
 * status with its message instead of ending the process. The list is opened first, then compared
 * with the files the run writes, and read only if it is none of them. Names and their origins grow
 * in step, so that one index serves both. The inputs as a whole are checked last, once command
 * line and list are joined. After a failure the arguments may already hold some of the list's
 * names, so a caller should stop there.
 */
#include "tools/chain/input_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/common/options/line_input.h"
#include "tools/common/text/text_form.h"
#include "tools/common/report/exit_status.h"
#include "tools/common/report/message.h"
#include "tools/common/report/tool_output.h"
#include "unitio/outcome.h"
#include "unitio/units.h"

namespace twine {
namespace {

// Whether `name` is the file open on `fd` (under any name).
bool names_file(const std::string& name, int fd) {
  // Device and inode numbers are compared, not paths, so a hard link, a symbolic link or another
  // spelling of the path still matches. A file that does not exist yet fails the stat and cannot
  // be the list. Lists that are not regular files, such as pipes, never match. Going by descriptor
  // also covers a list redirected into standard input.
  struct stat open_file {};
  struct stat named {};
  return ::fstat(fd, &open_file) == 0 && S_ISREG(open_file.st_mode) &&
         ::stat(name.c_str(), &named) == 0 && named.st_dev == open_file.st_dev &&
         named.st_ino == open_file.st_ino;
}

// The file the run writes that is the list open on `fd`, empty if none.
std::string written_list(const ChainArgs& a, int fd) {
  // An output of "-" means standard output, not a file of that name, so it is not looked up. The
  // first match is the one named in the message.
  if (a.output != "-" && names_file(a.output, fd)) return a.output;
  if (a.has_listing && names_file(a.listing, fd)) return a.listing;
  if (a.has_dropped && names_file(a.dropped, fd)) return a.dropped;
  return {};
}

}  // namespace

InputListResult read_names(int fd, std::string_view source, std::vector<std::string>& names,
                           std::vector<std::string>& origins) {
  LineInput lines(fd);
  std::size_t number = 0;
  for (;;) {
    std::string_view line;
    const LineInput::Got got = lines.next(line);
    if (got == LineInput::Got::end) return {};
    if (got == LineInput::Got::failed) {
      // Saved at once, because building the message may change errno.
      const int err = errno;
      return {file_error_status(kErrRead),
              message_text(file_error_message(printable(source) + " (the list of inputs)",
                                              {kErrRead, err, false, {}, {}}))};
    }
    ++number;
    // Only spaces make a line blank. The search also finds nothing in an empty line, while a line
    // holding just a tab is taken as a name.
    if (line.find_first_not_of(' ') == std::string_view::npos) continue;
    const std::string where = printable(source) + " line " + std::to_string(number);
    // File names reach the system as C strings, which would end at the NUL and name another file.
    // Names from earlier lines stay in the vectors when this returns.
    if (line.find('\0') != std::string_view::npos) {
      return {kExitUsage, where + ": a name holds a NUL byte; write one file name a line"};
    }
    // Both vectors must grow together: an origin belongs to the name at the same index.
    names.emplace_back(line);
    origins.push_back(where);
  }
}

InputListResult read_input_list(ChainArgs& a) {
  const bool from_stdin = a.inputs_from == "-";
  const std::string source = from_stdin ? "standard input" : a.inputs_from;
  const int fd = from_stdin ? 0 : ::open(a.inputs_from.c_str(), O_RDONLY | O_CLOEXEC);
  const std::string shown = printable(source) + " (the list of inputs)";
  if (fd < 0) {
    // Kept before any other call, since both the error's class and the message need the value open
    // left.
    const int open_errno = errno;
    const Outcome error = open_error_number(open_errno);
    FileFailure failure{error, open_errno, false, {}, {}};
    if (error == kErrNotFound) failure.remedy = "check the name given to --inputs-from";
    return {file_error_status(error), message_text(file_error_message(shown, failure))};
  }
  InputListResult result;
  // Checked before the first read, so a refused list adds no names.
  if (const std::string written = written_list(a, fd); !written.empty()) {
    result = {file_error_status(kErrInUse),
              message_text(file_error_message(
                  shown, {kErrInUse, 0, false,
                          "it is the file " + printable(written) + " this run would write",
                          "name another list"}))};
  } else {
    a.input_origins.assign(a.inputs.size(), std::string());
    result = read_names(fd, source, a.inputs, a.input_origins);
  }
  // Reached whether the list was refused, failed or was read, so the descriptor opened here does
  // not leak. Standard input was not opened here and stays open.
  if (!from_stdin) ::close(fd);
  // The joined inputs are checked only after a clean read, so that an earlier error keeps its own
  // status and message.
  if (result.status == 0) {
    if (std::string problem = check_chain_inputs(a); !problem.empty()) {
      result = {kExitUsage, problem + " (try --help)"};
    }
  }
  return result;
}

}  // namespace twine
