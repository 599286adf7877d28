// The command lines of the companion commands, read by the C library's
// long-option parser so that they follow the usual conventions: -oFILE,
// -o FILE, --output=FILE, --output FILE, a unique prefix of a long option,
// options and operands in any order, and -- before operands that look like
// options. Each command names its options in a table and gets back what was
// given, in order; --help (-h) and --version are understood by all.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace twine {

struct ToolOption {
  const char* name;   // the long name, without its dashes
  char letter;        // the short form, or 0 when there is none
  bool takes_file;    // takes a value: a file name, or a list when is_list
  int id;             // how the command tells its options apart
  bool is_list = false;  // its value is a list, and the option may be given again
  const char* value_kind = nullptr;  // what the value is, for messages; none: a file name or a list
};

// What the command line asks for: a run, or the usage text or the version
// (each only as the one argument of the command line).
enum class Ask { run, help, version };

struct GivenOption {
  int id;
  std::string value;  // the file name or list of an option that takes one
};

struct ToolCommandLine {
  Ask ask = Ask::run;
  std::vector<GivenOption> options;   // in the order given
  std::vector<std::string> operands;  // in the order given
  std::string problem;                // empty when the line can be acted on
};

// Parses the arguments after the program name by `options`. A problem is
// the first of: an unknown or ambiguous option, a value given to an option
// that takes none, an option without its file name (or list) or with an
// empty one, a file option given twice (a list option may come again), --help or --version with other arguments. The
// arguments themselves are left as they are (the parser works on a copy),
// and the parser's state is reset first, so it may run again.
ToolCommandLine parse_tool_command_line(int argc, char** argv,
                                        std::span<const ToolOption> options);

// What a command's main does before its run: answers --help with `usage`
// and --version with "<program> <version>" on standard output, or reports
// `problem` as a usage error. Returns the exit status, or -1 when the run
// should go on.
int answer_command_line(std::string_view program, std::string_view usage, Ask ask,
                        const std::string& problem);

}  // namespace twine
