// twine-chain: merges packed-record files in one pass, with the result of a
// chain of two-input merges, taking only the pairs selected when asked.
#pragma once

#include <string_view>

namespace twine {

inline constexpr std::string_view kChainUsage =
    "usage: twine-chain -o OUT [-l LISTING] [--dropped FILE] [--summary FILE]
"
    "                   [--allow-damaged] [--sync] [--progress]
"
    "                   [--name|--kind|--level|--step LIST]... IN1 [IN2 ...]
"
    "Merges packed-record files in one pass. OUT receives exactly the bytes that\n"
    "  twine IN1 IN2 T2; twine T2 IN3 T3; ...; twine T(N-1) INN OUT\n"
    "leaves in OUT, without the temporary files.\n"
    "  -o OUT          the merged file, replaced only when the run succeeds;\n"
    "                  - writes standard output (the listing then goes to\n"
    "                  standard error unless -l names a file)\n"
    "  -l LISTING      append the listing to LISTING instead of standard output\n"
    "  --dropped FILE  every pair read and not merged (duplicates, pairs below an\n"
    "                  ended input's last label) goes to FILE, in the order dropped\n"
    "  --summary FILE  the run's outcome as JSON: each input's file, byte order,\n"
    "                  counts and warnings, the totals, the exit status; written\n"
    "                  whole, also when a damaged input or a bad label stops the\n"
    "                  run (- : standard output, when it carries nothing else)\n"
    "  --allow-damaged a damaged input (a read warning) ends there and the merge\n"
    "                  goes on, as in the chain of twine runs; without it the run\n"
    "                  stops at the damage with status 3, OUT left as it was\n"
    "  --progress      show progress on standard error (shown anyway on a terminal\n"
    "                  when the run takes more than a second)\n"
    "  --name LIST     merge only the pairs of these names (comma-separated, one to\n"
    "                  four characters each); --kind LIST likewise for kinds;\n"
    "  --level LIST    --step LIST: numbers or ranges A:B, either end open (100:);\n"
    "                  different options must all hold, items of one list any.\n"
    "                  The other pairs are skipped as they are read; one input\n"
    "                  with a selection copies the pairs selected\n"
    "  --inputs-from LIST  more inputs, a name a line, after those named on the\n"
    "                  command line; - reads the names from standard input\n"
    "  --              ends the options\n"
    "  -h, --help      this text; --version the version (alone on the command line)\n"
    "An input - reads standard input. Every input must exist; the same input may\n"
    "be named twice. More inputs than may be open at once are merged in passes\n"
    "through temporary files beside OUT, with the same result.\n"
    "Exit status: 0 done, 2 a bad command line, 3 a damaged input, 134 a label\n"
    "with a bad packing density, any other: the number of the file error reported.\n"
    "See twine-chain(1).\n";

// Runs twine-chain with the process arguments (after process_start). Returns
// only when the run cannot start (a bad command line or list of inputs, too
// few open files even for a merge in passes, or too little memory for the
// inputs), with the exit status; every other run ends through the end of
// the listing, the stop on a damaged input or the unit layer's fatal report.
int chain_main(int argc, char** argv);

}  // namespace twine
