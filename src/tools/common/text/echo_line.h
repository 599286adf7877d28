// The first line of a companion's listing: the command line as acted on.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace twine {

// "0** name(arg,arg,...)" on standard output, " ** name(arg,arg,...) **" in
// a listing file; names and arguments as they may stand on one line.
std::string echo_line(std::string_view program, std::span<const std::string> args, bool to_file);

}  // namespace twine
