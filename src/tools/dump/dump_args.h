// The command line of twine-dump.
#pragma once

#include <string>
#include <vector>

#include "tools/common/options/tool_options.h"

namespace twine {

struct DumpArgs {
  Ask ask = Ask::run;              // --help or --version alone: nothing else is filled
  bool labels = false;             // --labels: the label lines only
  bool check = false;              // --check: structure and merge order
  bool summary = false;            // --summary
  bool json = false;               // --json
  std::vector<std::string> files;  // "-": standard input
};

// Parses the arguments after the program name; returns what is wrong with
// them, empty when nothing is. May be called again on another command line.
std::string parse_dump_args(int argc, char** argv, DumpArgs& a);

}  // namespace twine
