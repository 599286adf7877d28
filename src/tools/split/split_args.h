// The command line of twine-split.
#pragma once

#include <string>
#include <vector>

#include "tools/common/compress/output_compression.h"
#include "tools/common/options/selection.h"
#include "tools/common/options/tool_options.h"
#include "tools/split/split_names.h"

namespace twine {

struct SplitArgs {
  Ask ask = Ask::run;               // --help or --version alone: nothing else is filled
  std::vector<std::string> given;   // the arguments as given, for the echo line
  SplitKey key = SplitKey::name;    // --by
  std::string dir = ".";            // -d: the folder the files go to
  std::string pattern_text;         // --pattern as given, or the key's default
  SplitPattern pattern;
  std::string listing;              // -l: the listing file; empty: standard output
  bool has_listing = false;
  Selection selection;              // --name, --kind, --level, --step
  bool allow_damaged = false;       // --allow-damaged: a damaged input ends there
  bool allow_empty = false;         // --allow-empty: a selection that takes nothing is a success
  OutputCompression compress;       // --compress, --threads: how the files are written
  std::vector<std::string> inputs;  // "-": standard input
};

// Parses the arguments after the program name (as every companion does:
// "--by name", "--by=name", unique prefixes, "--" ending the options).
// Returns what is wrong with them, empty when nothing is.
std::string parse_split_args(int argc, char** argv, SplitArgs& a);

}  // namespace twine
