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
#include "tools/common/commit/commit_set.h"
#include "tools/common/compress/stream_filters.h"
#include "tools/common/commit/replaced_file.h"
#include "tools/common/commit/same_file.h"
#include "tools/gen/pair_text.h"
#include "tools/common/text/text_form.h"
#include "tools/common/report/exit_status.h"
#include "tools/common/report/message.h"
#include "tools/common/report/tool_output.h"
#include "tools/common/report/unit_reports.h"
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
bool commit(ReplacedFile& file, const std::string& output, bool in_place, Failure& failure) {
  const std::string name = shown_file(output.empty() ? "-" : output, true);
  if (std::int32_t unit = 0; units_close_all(&unit) != kDone) {
    failure = {file_error_message(name, {kErrWrite, unit_last_errno(unit), true, {}, {}}),
               file_error_status(kErrWrite)};
    return false;
  }
  if (!output.empty() && !in_place) {
    CommitSet set;
    set.add(file, name);
    if (set.commit(true)) return true;
    failure = {set.failure(), file_error_status(kErrWrite)};
    return false;
  }
  if (!(in_place ? copy_in_place(file.path(), output) : copy_file_to(file.path(), 1))) {
    failure = {file_error_message(name, {kErrWrite, errno, true, {}, {}}),
               file_error_status(kErrWrite)};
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
// False with the failure when the text is bad or a write failed.
bool generate(int in, const std::string& input_name, const std::string& output_name,
              Failure& failure) {
  PairReader reader(buffer, kBufferWords);
  LineInput lines(in);
  std::int64_t number = 0;
  const auto bad_text = [&](std::string what) {
    failure = {{input_name + ":" + std::to_string(number), std::move(what), {},
                "correct the text; no file was written"},
               kExitDamaged};
    return false;
  };
  for (;;) {
    std::string_view text;
    const LineInput::Got got = lines.next(text);
    if (got == LineInput::Got::failed) {
      failure = {file_error_message(input_name, {kErrRead, errno, false, {}, {}}),
                 file_error_status(kErrRead)};
      return false;
    }
    if (got == LineInput::Got::end) {
      if (reader.finish()) return true;
      return bad_text("expected " + reader.expected() + ", found the end of the text");
    }
    ++number;
    const PairReader::Step step = reader.line(text);
    if (step == PairReader::Step::error) return bad_text("expected " + reader.expected());
    if (step == PairReader::Step::pair) {
      std::int32_t k = 0;
      fbufout(kOutputUnit, buffer, reader.len(), k);
      if (k == kWriteFailed) {
        const Outcome error = unit_last_error(kOutputUnit);
        failure = {file_error_message(output_name,
                                      {error, unit_last_errno(kOutputUnit), true, {}, {}}),
                   file_error_status(error)};
        return false;
      }
    }
  }
}

}  // namespace

const std::string_view kGenUsage =
    "usage: twine-gen [-o FILE] [--compress METHOD[:LEVEL]] [--threads N] [TEXT]\n"
    "Writes the packed-record file that the text of twine-dump describes.\n"
    "  -o, --output FILE\n"
    "              the file to write (replaced only when the whole text is good);\n"
    "              without it the file goes to standard output\n"
    "  --compress METHOD[:LEVEL]\n"
    "              write it compressed: gzip (levels 1-9), xz (0-9), zstd (1-19)\n"
    "              or none; without it, a FILE ending in .gz, .xz or .zst says\n"
    "  --threads N worker threads of the xz and zstd compressors (default:\n"
    "              every processor the run may use)\n"
    "  TEXT        the text to read; standard input when absent or -\n"
    "  -h, --help  this text\n"
    "  --version   the version (alone on the command line, as --help)\n"
    "-oFILE and --output=FILE work too, and -- ends the options.\n"
    "Exit status: 0 the file was written, 2 a bad command line, 3 bad text, or\n"
    "the number of a file error (29 a text that is not there, 38 a failed write,\n"
    "48 an output that is the text).\n"
    "See twine-gen(1).\n";

int gen_main(const GenArgs& opt) {
  report_units_as(kProgram);
  if (opt.output.empty() && ::isatty(kStandardOutput)) {
    tool_error(kProgram, "standard output: will not write a packed-record file to a terminal; "
                         "name a file with -o FILE, or send standard output elsewhere");
    return kExitUsage;
  }

  const bool from_stdin = opt.input.empty() || opt.input == "-";
  const std::string input_name = shown_file(from_stdin ? "-" : opt.input, false);
  const std::string output_name = shown_file(opt.output.empty() ? "-" : opt.output, true);
  const int in = from_stdin ? 0 : ::open(opt.input.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    const int err = errno;
    const Outcome error = open_error_number(err);
    report(kProgram, file_error_message(input_name, {error, err, false, {}, {}}));
    return file_error_status(error);
  }
  const auto refuse = [&](Outcome error, std::string why, std::string remedy) {
    if (!from_stdin) ::close(in);
    report(kProgram, {output_name, error == kErrOpen ? "cannot write it" : "will not write it",
                      std::move(why), std::move(remedy)});
    return file_error_status(error);
  };
  // Checked before anything is written, so that both files stay as they are.
  if (struct stat st {}; !opt.output.empty() && ::stat(opt.output.c_str(), &st) == 0 &&
                         S_ISDIR(st.st_mode)) {
    return refuse(kErrOpen, "it is a folder", "name a file with -o");
  }
  if (!opt.output.empty() && output_is_the_text(in, opt.output)) {
    return refuse(kErrInUse,
                  "it is the same file as " + (from_stdin ? input_name : "the text " + input_name),
                  "name another file with -o");
  }
  if (opt.output.empty() && same_regular_file(kStandardOutput, in)) {
    if (!from_stdin) ::close(in);
    report(kProgram, file_error_message(input_name,
                                        {kErrInUse, 0, false,
                                         "it is the file standard output goes to, which the "
                                         "run would write into",
                                         "send standard output to another file, or name one "
                                         "with -o"}));
    return file_error_status(kErrInUse);
  }

  // A device or a pipe is never replaced: the file is made aside and
  // copied there, as for standard output.
  const bool in_place = !opt.output.empty() && written_in_place(opt.output);
  ReplacedFile file;
  Failure failure;
  bool ok = opt.output.empty() || in_place ? file.create_scratch(kProgram)
                                           : file.create(opt.output, kProgram);
  if (!ok) {
    const Outcome error = open_error_number(file.error_number());
    failure = {file_error_message(output_name, {error, file.error_number(), true,
                                                "its new file cannot be made in its folder " +
                                                    printable(file.folder()) + " (" +
                                                    std::strerror(file.error_number()) + ")",
                                                {}}),
               file_error_status(error)};
  } else {
    unit_show_as(kOutputUnit, output_name);
    const Outcome outcome = unit_open(kOutputUnit, file.path(), UnitForm::unformatted,
                                      UnitStatus::must_exist, UnitPosition::at_start, take_errors);
    ok = outcome == kDone;
    if (!ok) {
      failure = {file_error_message(output_name,
                                    {outcome, unit_last_errno(kOutputUnit), true, {}, {}}),
                 file_error_status(outcome)};
    }
    const CompressSpec choice = opt.compress.for_file(opt.output.empty() ? "-" : opt.output);
    if (ok && choice.method != Compression::none &&
        !write_compressed(kOutputUnit, choice, opt.compress.worker_threads())) {
      ok = false;
      failure = {{output_name, "cannot write it compressed",
                  "the " + std::string(compression_name(choice.method)) +
                      " library could make no compressor",
                  "allow the run more memory, or give --compress none"},
                 kExitNoMemory};
    }
  }
  ok = ok && generate(in, input_name, output_name, failure);
  if (!from_stdin) ::close(in);
  ok = ok && commit(file, opt.output, in_place, failure);
  if (!ok) {
    units_close_all();
    file.discard();
    report(kProgram, failure.message);
    return failure.status;
  }
  return kExitOk;
}

}  // namespace twine
