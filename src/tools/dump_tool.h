// twine-dump: prints the pairs of packed-record files as text, lists their
// labels, or checks their structure and merge order.
#pragma once

namespace twine {

// Exit statuses of the two tools.
inline constexpr int kToolOk = 0;
inline constexpr int kToolFailed = 1;   // damage, disorder, bad text, a file error
inline constexpr int kToolUsage = 2;    // a command line that cannot be acted on

// Runs twine-dump with the process arguments (after process_start) and
// returns its exit status.
int dump_main(int argc, char** argv);

}  // namespace twine
