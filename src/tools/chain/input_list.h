// The list of inputs of --inputs-from: more names than a command line can
// hold, read from a file or from standard input.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/chain/chain_args.h"

namespace twine {

// What reading a list came to: status 0 and no message when its names were
// added, else the exit status for the message (2 for a usage error, or the
// file error number of a list that cannot be read).
struct InputListResult {
  int status = 0;
  std::string message;
};

// Reads names from `fd`, a name a line, and appends them to `names` in
// order, and to `origins` where each was named ("SOURCE line N"): each
// line taken whole (blanks and all), lines empty or of blanks only passed
// over, the last line taken whether or not a newline ends it. A line
// holding a NUL byte, which no file name can, is refused with its line
// number; `source` names the list in messages.
InputListResult read_names(int fd, std::string_view source, std::vector<std::string>& names,
                           std::vector<std::string>& origins);

// Reads the list that a.inputs_from names ("-": standard input) and adds
// its names after the inputs of the command line, then checks the inputs
// as a whole (check_chain_inputs). A list that is a file the run writes
// (the output, the listing, the file of dropped pairs) is refused: the run
// never writes a file it reads.
InputListResult read_input_list(ChainArgs& a);

}  // namespace twine
