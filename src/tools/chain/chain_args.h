// The command line of twine-chain.
#pragma once

#include <string>
#include <vector>

#include "tools/common/selection.h"

namespace twine {

struct ChainArgs {
  std::vector<std::string> given;  // the arguments as given, for the echo line
  std::string output;              // "-": standard output
  std::string listing;             // empty: none named
  std::string dropped;             // empty: none named
  bool has_listing = false;
  bool has_dropped = false;
  bool progress = false;           // --progress: shown even off a terminal, from the start
  bool allow_damaged = false;      // --allow-damaged: a damaged input ends there, the run goes on
  bool sync = false;               // --sync: OUT forced to the disk before it is moved into place
  std::string summary;             // --summary FILE: the run's outcome as JSON; empty: none
  bool has_summary = false;
  Selection selection;             // --name, --kind, --level, --step: the pairs merged
  std::vector<std::string> inputs; // "-": standard input
};

// Parses the arguments after the program name; returns what is wrong with
// them, empty when nothing is.
std::string parse_chain_args(int argc, char** argv, ChainArgs& a);

}  // namespace twine
