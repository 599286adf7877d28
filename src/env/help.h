// The usage text and the version of a program, asked for on the command line.
#pragma once

#include <string_view>

namespace twine {

// When the command line is exactly one of --help, -h or --version (one
// argument, nothing else), writes the usage text, or the line
// "<program> <version>", on standard output and returns the exit status: 0,
// or 1 when standard output could not be written. Otherwise returns -1 and
// touches nothing.
int help_or_version(int argc, char** argv, std::string_view program, std::string_view usage);

// Writes the usage text on standard output; returns 0, or 1 when it could
// not be written.
int show_usage(std::string_view usage);

// Writes the line "<program> <version>" on standard output; returns 0, or 1
// when it could not be written.
int show_version(std::string_view program);

}  // namespace twine
