// Process services: the argument list, and the normal and abnormal ends.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace twine {

// Keeps the argument vector and sets up the unit table for the program
// `program` (the name its messages start with). Called first thing in
// main(). Descriptors 0, 1 and 2 that the caller closed are opened on
// /dev/null first, so that no file the run opens can take their place.
void process_start(int argc, char** argv, std::string_view program = "twine");

// Number of arguments after the program name.
std::int32_t arg_count();

// Copies argument k (0 = the program name as invoked) into `field`, cut at
// its length or blank-filled up to it; an index out of range gives blanks.
void arg_get(std::int32_t k, std::span<char> field);

// Closes every unit and exits with status 0, writing nothing; a unit whose
// close reports a write error ends the run with the fatal unit report (38)
// instead.
[[noreturn]] void stop_run();

// Writes "abort: Ostrane Abort Called" on standard error, flushes and
// closes every unit and exits with status 134 (an ordinary exit).
[[noreturn]] void abort_run();

}  // namespace twine
