// The command line of twine-gen.
#pragma once

#include <string>

#include "tools/common/compress/output_compression.h"
#include "tools/common/options/tool_options.h"

namespace twine {

struct GenArgs {
  Ask ask = Ask::run;  // --help or --version alone: nothing else is filled
  std::string output;  // empty: standard output
  std::string input;   // empty or "-": standard input
  OutputCompression compress;  // --compress, --threads
};

// Parses the arguments after the program name; returns what is wrong with
// them, empty when nothing is. May be called again on another command line.
std::string parse_gen_args(int argc, char** argv, GenArgs& a);

}  // namespace twine
