#include "tools/gen/gen_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "merge/driver.h"
#include "records/writer.h"
#include "tools/common/options/line_input.h"
#include "tools/common/commit/replaced_file.h"
#include "tools/common/commit/same_file.h"
#include "tools/gen/pair_text.h"
#include "tools/common/text/text_form.h"
#include "tools/common/report/tool_output.h"
#include "unitio/report.h"
#include "unitio/sysio.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr std::string_view kProgram = "twine-gen";

// The unit the file is written on; a byte order setting for unit 3 applies.
constexpr std::int32_t kOutputUnit = 3;

constexpr int kStandardOutput = 1;

std::int32_t buffer[kBufferWords];

// Copies the finished file at `path` to the descriptor `out` (standard
// output through its buffer).
bool copy_file_to(const std::string& path, int out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[64 * 1024];
  bool ok = true;
  for (;;) {
    const ssize_t got = read_available(fd, chunk, sizeof chunk);
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    const std::string_view bytes(chunk, static_cast<std::size_t>(got));
    if (!(out == 1 ? out_write(bytes) : write_bytes(out, bytes.data(), bytes.size()))) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  return (out != 1 || out_flush()) && ok;
}

// Copies the finished file into an output written in place (a device, a
// pipe), opened only now that the text has proved good.
bool copy_in_place(const std::string& path, const std::string& output) {
  const int out = ::open(output.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (out < 0) return false;
  const bool ok = copy_file_to(path, out);
  const int copy_error = errno;
  const bool closed = ::close(out) == 0;
  if (!ok) errno = copy_error;
  return ok && closed;
}

// Hands the finished file over: moved over the output, or copied to an
// output written in place or to standard output. A file that replaces the
// output must be whole on disk before it takes the old one's name: after a
// crash the output is then either the old file or the new.
bool commit(ReplacedFile& file, const std::string& output, bool in_place, std::string& message) {
  const std::string name = output.empty() ? "standard output" : printable(output);
  if (std::int32_t unit = 0; units_close_all(&unit) != kDone) {
    message = name + ": " + std::strerror(unit_last_errno(unit));
    return false;
  }
  if (!output.empty() && !in_place) {
    if (!file.commit(true)) message = file.error();
    return message.empty();
  }
  if (!(in_place ? copy_in_place(file.path(), output) : copy_file_to(file.path(), 1))) {
    message = name + ": " + std::strerror(errno);
    return false;
  }
  file.discard();
  return true;
}

// Whether `output` names the file the text is read from on `in`, under any
// name (another path, a hard or a symbolic link): the finished file would
// take its place, and the text would be lost.
bool output_is_the_text(int in, const std::string& output) {
  struct stat text {};
  struct stat out {};
  return ::fstat(in, &text) == 0 && ::stat(output.c_str(), &out) == 0 &&
         text.st_dev == out.st_dev && text.st_ino == out.st_ino;
}

// Reads the text line by line and writes each pair as it is complete.
// False with a message when the text is bad or a write failed.
bool generate(int in, const std::string& input_name, const std::string& output_name,
              const std::string& written_path, std::string& message) {
  PairReader reader(buffer, kBufferWords);
  LineInput lines(in);
  std::int64_t number = 0;
  bool ok = true;
  for (;;) {
    std::string_view text;
    const LineInput::Got got = lines.next(text);
    if (got != LineInput::Got::line) {
      if (got == LineInput::Got::failed) {
        message = input_name + ": " + std::strerror(errno);
        ok = false;
      } else if (!reader.finish()) {
        message = input_name + ":" + std::to_string(number) + ": expected " + reader.expected() +
                  ", found the end of the text";
        ok = false;
      }
      break;
    }
    ++number;
    const PairReader::Step step = reader.line(text);
    if (step == PairReader::Step::error) {
      message = input_name + ":" + std::to_string(number) + ": expected " + reader.expected();
      ok = false;
      break;
    }
    if (step == PairReader::Step::pair) {
      std::int32_t k = 0;
      fbufout(kOutputUnit, buffer, reader.len(), k);
      if (k == kWriteFailed) {
        message = output_name + ": " +
                  error_text(unit_last_error(kOutputUnit), kOutputUnit, written_path);
        // The system's reason (a full disk, say) on a second line.
        if (const int err = unit_last_errno(kOutputUnit); err != 0) {
          message += "\n" + std::string(kProgram) + ": " + output_name + ": " + std::strerror(err);
        }
        ok = false;
        break;
      }
    }
  }
  return ok;
}

}  // namespace

const std::string_view kGenUsage =
    "usage: twine-gen [-o FILE] [TEXT]\n"
    "Writes the packed-record file that the text of twine-dump describes.\n"
    "  -o, --output FILE\n"
    "              the file to write (replaced only when the whole text is good);\n"
    "              without it the file goes to standard output\n"
    "  TEXT        the text to read; standard input when absent or -\n"
    "  -h, --help  this text\n"
    "  --version   the version (alone on the command line, as --help)\n"
    "-oFILE and --output=FILE work too, and -- ends the options.\n"
    "Exit status: 0 the file was written, 1 bad text or a file error, 2 a bad\n"
    "command line.\n"
    "See twine-gen(1).\n";

int gen_main(const GenArgs& opt) {
  if (opt.output.empty() && ::isatty(kStandardOutput)) {
    tool_error(kProgram, "will not write a binary file to a terminal; name one with -o FILE");
    return kToolUsage;
  }

  const bool from_stdin = opt.input.empty() || opt.input == "-";
  const std::string input_name = from_stdin ? "standard input" : printable(opt.input);
  const int in = from_stdin ? 0 : ::open(opt.input.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    tool_error(kProgram, input_name + ": " + std::strerror(errno));
    return kToolFailed;
  }
  // Checked before anything is written, so that both files stay as they are.
  if (struct stat st {}; !opt.output.empty() && ::stat(opt.output.c_str(), &st) == 0 &&
                         S_ISDIR(st.st_mode)) {
    if (!from_stdin) ::close(in);
    tool_error(kProgram, printable(opt.output) + ": is a folder; name a file with -o");
    return kToolFailed;
  }
  if (!opt.output.empty() && output_is_the_text(in, opt.output)) {
    if (!from_stdin) ::close(in);
    tool_error(kProgram, printable(opt.output) + ": the output is the same file as " +
                             (from_stdin ? input_name : "the text " + input_name) +
                             "; name another file with -o");
    return kToolFailed;
  }
  if (opt.output.empty() && same_regular_file(kStandardOutput, in)) {
    if (!from_stdin) ::close(in);
    tool_error(kProgram, input_name + ": input file is output file (standard output); "
                                      "send standard output to another file or name one with -o");
    return kToolFailed;
  }

  // A device or a pipe is never replaced: the file is made aside and
  // copied there, as for standard output.
  const bool in_place = !opt.output.empty() && written_in_place(opt.output);
  ReplacedFile file;
  bool ok = opt.output.empty() || in_place ? file.create_scratch(kProgram)
                                           : file.create(opt.output, kProgram);
  std::string message = file.error();
  if (ok) {
    const Outcome outcome = unit_open(kOutputUnit, file.path(), UnitForm::unformatted,
                                      UnitStatus::must_exist, UnitPosition::at_start, take_errors);
    ok = outcome == kDone;
    if (!ok) message = error_text(outcome, kOutputUnit, file.path());
  }
  const std::string output_name = opt.output.empty() ? "standard output" : printable(opt.output);
  ok = ok && generate(in, input_name, output_name, file.path(), message);
  if (!from_stdin) ::close(in);
  ok = ok && commit(file, opt.output, in_place, message);
  if (!ok) {
    units_close_all();
    file.discard();
    tool_error(kProgram, message);
    return kToolFailed;
  }
  return kToolOk;
}

}  // namespace twine
