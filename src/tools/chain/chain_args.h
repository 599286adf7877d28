// The command line of twine-chain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/common/compress/output_compression.h"
#include "tools/common/options/selection.h"
#include "tools/common/options/tool_options.h"

namespace twine {

// The memory the inputs open at once may hold (their decoders' windows
// above all) unless --memory says otherwise.
inline constexpr std::uint64_t kChainDefaultMemory = std::uint64_t{1} << 30;

struct ChainArgs {
  Ask ask = Ask::run;              // --help or --version alone: nothing else is filled
  std::vector<std::string> given;  // the arguments as given, for the echo line
  std::string output;              // "-": standard output
  std::string listing;             // empty: none named
  std::string dropped;             // empty: none named
  bool has_listing = false;
  bool has_dropped = false;
  bool progress = false;           // --progress: shown even off a terminal, from the start
  bool allow_damaged = false;      // --allow-damaged: a damaged input ends there, the run goes on
  bool allow_empty = false;        // --allow-empty: a selection that takes nothing is a success
  bool sync = false;               // --sync: OUT forced to the disk before it is moved into place
  std::string summary;             // --summary FILE: the run's outcome as JSON; empty: none
  bool has_summary = false;
  Selection selection;             // --name, --kind, --level, --step: the pairs merged
  OutputCompression compress;      // --compress, --threads: how OUT and the dropped pairs are written
  std::uint64_t memory = kChainDefaultMemory;  // --memory: what the inputs open at once may hold
  std::string inputs_from;         // --inputs-from FILE: more inputs, a name a line; "-": stdin
  bool has_inputs_from = false;
  std::vector<std::string> inputs; // "-": standard input
  // Where each input was named when it was read from the list of
  // --inputs-from ("list.txt line 7"), for the messages about it: empty
  // for an input of the command line, and for all without a list.
  std::vector<std::string> input_origins;
};

// How messages name input k (from 0): its file, with its number among
// several and the line of the list that named it ("b.rec (input 2)",
// "c.rec (input 9, list.txt line 7)").
std::string chain_input_shown(const ChainArgs& a, std::size_t k);

// Parses the arguments after the program name; returns what is wrong with
// them, empty when nothing is. May be called again on another command line.
// With --inputs-from the inputs are checked once the list is read
// (check_chain_inputs).
std::string parse_chain_args(int argc, char** argv, ChainArgs& a);

// What is wrong with the inputs of a complete command line (too few, or
// standard input read twice); empty when nothing is.
std::string check_chain_inputs(const ChainArgs& a);

}  // namespace twine
