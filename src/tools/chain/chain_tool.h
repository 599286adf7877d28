// twine-chain: merges two or more packed-record files in one pass, with the
// result of a chain of two-input merges.
#pragma once

#include <string_view>

#include "tools/chain/chain_args.h"

namespace twine {

inline constexpr std::string_view kChainUsage =
    "usage: twine-chain -o OUT [-l LISTING] [--dropped FILE] [--progress] IN1 IN2 [IN3 ...]\n"
    "Merges packed-record files in one pass. OUT receives exactly the bytes that\n"
    "  twine IN1 IN2 T2; twine T2 IN3 T3; ...; twine T(N-1) INN OUT\n"
    "leaves in OUT, without the temporary files.\n"
    "  -o, --output OUT       the merged file, replaced only when the run succeeds;\n"
    "                         - writes standard output (the listing then goes to\n"
    "                         standard error unless -l names a file)\n"
    "  -l, --listing LISTING  append the listing to LISTING, not standard output\n"
    "  --dropped FILE         every pair read and not merged (duplicates, pairs\n"
    "                         below an ended input's last label) goes to FILE,\n"
    "                         in the order dropped\n"
    "  --progress             show progress on standard error (shown anyway on a\n"
    "                         terminal when the run takes more than a second)\n"
    "  --                     ends the options\n"
    "  -h, --help             this text; --version the version (each alone)\n"
    "Options and inputs may come in any order; -oOUT and --output=OUT work too,\n"
    "and a long option may be shortened while it stays unique. An input - reads\n"
    "standard input. Every input must exist; the same input may be named twice.\n"
    "Exit status: 0 done, 2 a bad command line, 134 a label with a bad packing\n"
    "density, any other: the number of the file error reported.\n"
    "See twine-chain(1).\n";

// Runs twine-chain, called `program`, on its parsed command line (after
// process_start). Returns only when the run cannot start (an output on a
// terminal, too few open files or too little memory for the inputs), with
// the exit status; every other run ends through xit or the unit layer's
// fatal report.
int chain_main(std::string_view program, const ChainArgs& args);

}  // namespace twine
