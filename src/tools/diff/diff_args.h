// The command line of twine-diff.
#pragma once

#include <cstdint>
#include <string>

#include "tools/common/options/selection.h"
#include "tools/common/options/tool_options.h"

namespace twine {

struct DiffArgs {
  Ask ask = Ask::run;            // --help or --version alone: nothing else is filled
  bool brief = false;            // -q, --brief: no report, the status alone
  bool json = false;             // --json: the report as one JSON document
  std::int64_t max = 20;         // --max N: lines of detail at most
  bool allow_damaged = false;    // --allow-damaged
  bool allow_empty = false;      // --allow-empty
  Selection selection;           // --name, --kind, --level, --step
  std::string a, b;              // the two files; "-" standard input
};

// Parses the arguments after the program name; returns what is wrong with
// them, empty when nothing is. May be called again on another command line.
std::string parse_diff_args(int argc, char** argv, DiffArgs& a);

}  // namespace twine
