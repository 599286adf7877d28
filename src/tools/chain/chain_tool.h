// twine-chain: merges packed-record files in one pass, with the result of a
// chain of two-input merges, taking only the pairs selected when asked.
#pragma once

#include <string_view>

#include "tools/chain/chain_args.h"

namespace twine {

// Holds the command's help text as one constant that every file including this header shares, and
// declares the entry point that runs the merge. The exit statuses in the text are written out as
// plain digits, so a change to a status constant does not reach them. The entry point takes its
// arguments by non-const reference because the names of a list are appended to them. That happens
// before the inputs are counted, since the unit numbers, the number of files open at once and the
// record buffers all follow from that count. A caller handles a returned status only for a run
// that never began merging.
inline constexpr std::string_view kChainUsage =
    "usage: twine-chain -o OUT [-l LISTING] [--dropped FILE] [--summary FILE]\n"
    "                   [--allow-damaged] [--allow-empty] [--sync] [--progress]\n"
    "                   [--compress METHOD[:LEVEL]] [--threads N] [--memory SIZE]\n"
    "                   [--inputs-from LIST]\n"
    "                   [--name|--kind|--level|--step LIST]... IN1 [IN2 ...]\n"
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
    "  --summary FILE         the run's outcome as JSON: each input's file, byte\n"
    "                         order, compression, counts and damage, the totals,\n"
    "                         the exit status; written whole, also when a damaged\n"
    "                         input or a bad label stops the run (- : standard\n"
    "                         output, when it carries nothing else)\n"
    "  --allow-damaged        a damaged input (a read warning) ends there and the\n"
    "                         merge goes on, as in the chain of twine runs;\n"
    "                         without it the run stops there with status 3\n"
    "  --sync                 force OUT to the disk before it replaces the old one\n"
    "  --progress             show progress on standard error, off a terminal too, as\n"
    "                         a line every two seconds (shown anyway on a terminal\n"
    "                         when the run takes more than a second)\n"
    "  --name LIST            merge only the pairs of these names (comma-separated,\n"
    "                         one to four characters each); --kind LIST likewise\n"
    "  --level LIST, --step LIST  numbers or ranges A:B, either end open (100:).\n"
    "                         Different options must all hold, items of a list any;\n"
    "                         the other pairs are skipped as they are read. One\n"
    "                         input with a selection copies the pairs selected;\n"
    "                         a selection that takes no pair fails the run\n"
    "  --allow-empty          a selection that takes no pair writes an empty OUT\n"
    "                         and succeeds\n"
    "  --compress METHOD[:LEVEL]  write OUT and the dropped pairs compressed: gzip\n"
    "                         (levels 1-9, default 6), xz (0-9, default 6), zstd\n"
    "                         (1-19, default 3) or none (plain under any name);\n"
    "                         without it, a name ending in .gz, .xz or .zst says\n"
    "  --threads N            worker threads of the xz and zstd compressors\n"
    "                         (default: every processor the run may use)\n"
    "  --memory SIZE          what the inputs' decoders may take at once (default\n"
    "                         1G; K, M and G count KiB, MiB and GiB); inputs\n"
    "                         that take more are merged in passes\n"
    "  --inputs-from LIST     more inputs, a name a line, after those named on the\n"
    "                         command line; - reads the names from standard input\n"
    "  --                     ends the options\n"
    "  -h, --help             this text; --version the version (each alone)\n"
    "Options and inputs may come in any order; -oOUT and --output=OUT work too,\n"
    "and a long option may be shortened while it stays unique. An input - reads\n"
    "standard input. Every input must exist; the same input may be named twice.\n"
    "An input compressed with gzip, xz or zstd is read as it is, whatever its\n"
    "name (a zstd frame may ask for a window of 128 MiB at most, an xz stream\n"
    "for 256 MiB); damage in its stream is damage of that input.\n"
    "More inputs than may be open at once are merged in passes through temporary\n"
    "files beside OUT, with the same result.\n"
    "Exit status: 0 done; 2 a bad command line; 3 a damaged input (without\n"
    "--allow-damaged); 4 a selection that took no pair; 5 not enough memory; 91\n"
    "too many inputs even for a merge in passes (see ulimit -n); 134 a label with\n"
    "a bad packing density; 128+N killed by signal N (130 SIGINT, 141 SIGPIPE,\n"
    "143 SIGTERM); any other: the number of the file error reported (9\n"
    "permission, 29 not found, 30 open failure, 38 a write, close or move failed,\n"
    "39 a read failed, 43 a bad file name, 47 a read-only file, 48 a file named\n"
    "for two uses). OUT is replaced only at 0.\n"
    "See twine-chain(1).\n";

// Runs twine-chain, called `program`, on its parsed command line (after
// process_start); the inputs of --inputs-from are added to it. Returns only
// when the run cannot start (a bad list of inputs, an output on a terminal,
// too few open files even for a merge in passes, or too little memory for
// the inputs), with the exit status; every other run ends through the end of
// the listing, the stop on a damaged input or the unit layer's fatal report.
int chain_main(std::string_view program, ChainArgs& args);

}  // namespace twine
