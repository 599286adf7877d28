#include "tools/gen_tool.h"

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
#include "tools/line_input.h"
#include "tools/pair_text.h"
#include "tools/text_form.h"
#include "tools/tool_output.h"
#include "unitio/report.h"
#include "unitio/sysio.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr std::string_view kProgram = "twine-gen";

// The unit the file is written on; a byte order setting for unit 3 applies.
constexpr std::int32_t kOutputUnit = 3;

std::int32_t buffer[kBufferWords];

struct Options {
  std::string output;   // empty: standard output
  std::string input;    // empty or "-": standard input
};

int parse_options(int argc, char** argv, Options& opt) {
  bool have_input = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      out_write(kGenUsage);
      return out_flush() ? kToolOk : kToolFailed;
    }
    if (arg == "-o") {
      if (i + 1 == argc || argv[i + 1][0] == '\0') {
        tool_error(kProgram, "-o needs a file name (try --help)");
        return kToolUsage;
      }
      opt.output = argv[++i];
    } else if (arg.size() > 1 && arg[0] == '-') {
      tool_error(kProgram, "unknown option " + printable(arg) + " (try --help)");
      return kToolUsage;
    } else if (have_input) {
      tool_error(kProgram, "more than one text to read (try --help)");
      return kToolUsage;
    } else {
      opt.input = arg;
      have_input = true;
    }
  }
  if (opt.output.empty() && ::isatty(1)) {
    tool_error(kProgram, "will not write a binary file to a terminal; name one with -o FILE");
    return kToolUsage;
  }
  return -1;
}

// The file being written: a fresh file beside the output (or in the
// temporary folder when the output is standard output) that becomes the
// output only when the whole text was good.
class PendingFile {
 public:
  ~PendingFile() { discard(); }

  // Creates the file; false with a message when it cannot be.
  bool create(const std::string& output) {
    std::string folder = "/tmp";
    std::string base = "stdout";
    if (!output.empty()) {
      const std::size_t slash = output.rfind('/');
      folder = slash == std::string::npos ? "." : output.substr(0, slash == 0 ? 1 : slash);
      base = slash == std::string::npos ? output : output.substr(slash + 1);
    } else if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && *tmp != '\0') {
      folder = tmp;
    }
    path_ = folder + "/." + base + ".twine-gen.XXXXXX";
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) {
      error_ = "cannot create a file in " + printable(folder) + ": " + std::strerror(errno);
      path_.clear();
      return false;
    }
    // The mode a new file gets from the unit layer: 0666 less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const bool moded = ::fchmod(fd, 0666 & ~mask) == 0;
    const int mode_error = errno;
    ::close(fd);
    if (!moded) {
      error_ = "cannot set the mode of " + printable(path_) + ": " + std::strerror(mode_error);
      ::unlink(path_.c_str());
      path_.clear();
      return false;
    }
    return true;
  }

  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

  // Moves the finished file to the output, or copies it to standard output.
  bool commit(const std::string& output) {
    // The new file must be whole on disk before it takes the old one's
    // name: after a crash the output is then either the old file or the new.
    bool ok = units_close_all() == kDone && synced();
    if (ok) ok = output.empty() ? copy_to_stdout() : ::rename(path_.c_str(), output.c_str()) == 0;
    if (!ok) error_ = (output.empty() ? "standard output" : printable(output)) + ": " + std::strerror(errno);
    if (ok && !output.empty()) path_.clear();
    return ok;
  }

  void discard() {
    if (path_.empty()) return;
    units_close_all();
    ::unlink(path_.c_str());
    path_.clear();
  }

 private:
  bool synced() const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
  }

  bool copy_to_stdout() {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char chunk[64 * 1024];
    bool ok = true;
    for (;;) {
      const ssize_t got = read_available(fd, chunk, sizeof chunk);
      if (got <= 0) {
        ok = got == 0;
        break;
      }
      if (!out_write(std::string_view(chunk, static_cast<std::size_t>(got)))) {
        ok = false;
        break;
      }
    }
    ::close(fd);
    return out_flush() && ok;
  }

  std::string path_;
  std::string error_;
};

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
    "  -o FILE     the file to write (replaced only when the whole text is good);\n"
    "              without it the file goes to standard output\n"
    "  TEXT        the text to read; standard input when absent or -\n"
    "  -h, --help  this text\n"
    "  --version   the version (alone on the command line)\n"
    "Exit status: 0 the file was written, 1 bad text or a file error, 2 a bad\n"
    "command line.\n"
    "See twine-gen(1).\n";

int gen_main(int argc, char** argv) {
  Options opt;
  if (const int status = parse_options(argc, argv, opt); status >= 0) return status;

  const bool from_stdin = opt.input.empty() || opt.input == "-";
  const std::string input_name = from_stdin ? "standard input" : printable(opt.input);
  const int in = from_stdin ? 0 : ::open(opt.input.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    tool_error(kProgram, input_name + ": " + std::strerror(errno));
    return kToolFailed;
  }
  // Checked before anything is written, so that both files stay as they are.
  if (!opt.output.empty() && output_is_the_text(in, opt.output)) {
    if (!from_stdin) ::close(in);
    tool_error(kProgram, printable(opt.output) + ": the output is the same file as " +
                             (from_stdin ? input_name : "the text " + input_name) +
                             "; name another file with -o");
    return kToolFailed;
  }

  PendingFile file;
  bool ok = file.create(opt.output);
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
  if (ok && !file.commit(opt.output)) {
    ok = false;
    message = file.error();
  }
  if (!ok) {
    file.discard();
    tool_error(kProgram, message);
    return kToolFailed;
  }
  return kToolOk;
}

}  // namespace twine
