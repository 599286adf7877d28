// twine-gen: writes the packed-record file that the text of twine-dump
// describes.
#pragma once

#include <string_view>

namespace twine {

// The text that --help shows.
extern const std::string_view kGenUsage;

// Runs twine-gen with the process arguments (after process_start) and
// returns its exit status (the statuses of tool_output.h).
int gen_main(int argc, char** argv);

}  // namespace twine
