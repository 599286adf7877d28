// twine-dump: prints the pairs of packed-record files as text, lists their
// labels, or checks their structure and merge order.
#pragma once

#include <string_view>

namespace twine {

// The text that --help shows.
extern const std::string_view kDumpUsage;

// Runs twine-dump with the process arguments (after process_start) and
// returns its exit status.
int dump_main(int argc, char** argv);

}  // namespace twine
