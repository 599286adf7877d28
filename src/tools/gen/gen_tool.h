// twine-gen: writes the packed-record file that the text of twine-dump
// describes.
#pragma once

#include <string_view>

#include "tools/gen/gen_args.h"

namespace twine {

// The text that --help shows.
extern const std::string_view kGenUsage;

// Runs twine-gen on its parsed command line (after process_start) and
// returns its exit status (the statuses of tool_output.h).
int gen_main(const GenArgs& args);

}  // namespace twine
