// twine-dump: prints the pairs of packed-record files as text, lists their
// labels, or checks their structure and merge order.
#pragma once

#include <string_view>

#include "tools/dump/dump_args.h"

namespace twine {

// The text that --help shows.
extern const std::string_view kDumpUsage;

// Runs twine-dump on its parsed command line (after process_start) and
// returns its exit status.
int dump_main(const DumpArgs& args);

}  // namespace twine
