// twine takes its files by position only. An argument that looks like an
// option (-o, --output=x) is a user reaching for the companions' style:
// taken as a file name it would make `twine -o out a b` merge into `a` and
// append the listing to `b`. Such an argument is refused before any file
// is touched.
#pragma once

#include <string>

namespace twine {

// Exit status of a command line refused this way.
inline constexpr int kOptionLikeStatus = 2;

// The first argument after the program name that begins with "-" and has
// more characters, as the line on standard error names it; empty when there
// is none. The help words alone (--help, -h, --version as the one argument)
// are the caller's to answer first.
std::string option_like_argument(int argc, char** argv);

// Refuses such an argument: one line on standard error naming it and what
// to do instead. Returns kOptionLikeStatus, or -1 when there is none and the
// run goes on.
int refuse_option_like_argument(int argc, char** argv);

}  // namespace twine
