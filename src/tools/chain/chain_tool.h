// twine-chain: merges two or more packed-record files in one pass, with the
// result of a chain of two-input merges.
#pragma once

#include <string_view>

namespace twine {

inline constexpr std::string_view kChainUsage =
    "usage: twine-chain -o OUT [-l LISTING] [--dropped FILE] [--progress] IN1 IN2 [IN3 ...]\n"
    "Merges packed-record files in one pass. OUT receives exactly the bytes that\n"
    "  twine IN1 IN2 T2; twine T2 IN3 T3; ...; twine T(N-1) INN OUT\n"
    "leaves in OUT, without the temporary files.\n"
    "  -o OUT          the merged file, replaced only when the run succeeds;\n"
    "                  - writes standard output (the listing then goes to\n"
    "                  standard error unless -l names a file)\n"
    "  -l LISTING      append the listing to LISTING instead of standard output\n"
    "  --dropped FILE  every pair read and not merged (duplicates, pairs below an\n"
    "                  ended input's last label) goes to FILE, in the order dropped\n"
    "  --progress      show progress on standard error (shown anyway on a terminal\n"
    "                  when the run takes more than a second)\n"
    "  --inputs-from LIST  more inputs, a name a line, after those named on the\n"
    "                  command line; - reads the names from standard input\n"
    "  --              ends the options\n"
    "  -h, --help      this text; --version the version (alone on the command line)\n"
    "An input - reads standard input. Every input must exist; the same input may\n"
    "be named twice. More inputs than may be open at once are merged in passes\n"
    "through temporary files beside OUT, with the same result.\n"
    "Exit status: 0 done, 2 a bad command line, 134 a label with a bad packing\n"
    "density, any other: the number of the file error reported.\n"
    "See twine-chain(1).\n";

// Runs twine-chain with the process arguments (after process_start). Returns
// only when the run cannot start (a bad command line or list of inputs, too
// few open files even for a merge in passes, or too little memory for the
// inputs), with the exit status; every other run
// ends through xit or the unit layer's fatal report.
int chain_main(int argc, char** argv);

}  // namespace twine
