// twine-split: writes one packed-record file per distinct value of a label
// key (name, kind, level or time step), each holding that value's pairs in
// the order read.
#pragma once

#include <string_view>

#include "tools/split/split_args.h"

namespace twine {

inline constexpr std::string_view kSplitUsage =
    "usage: twine-split --by name|kind|level|step [-d DIR] [--pattern PATTERN]\n"
    "                   [-l LISTING] [--name LIST] [--kind LIST] [--level LIST]\n"
    "                   [--step LIST] [--allow-damaged] [--allow-empty]\n"
    "                   [--compress METHOD[:LEVEL]] [--threads N] IN...\n"
    "Writes the pairs of the inputs into one file per distinct value of the key,\n"
    "in the order read. The files are replaced only when the whole run succeeds.\n"
    "  --by KEY         name, kind, level or step\n"
    "  -d, --dir DIR    the folder of the files (default: the current folder)\n"
    "  --pattern P      the file name, {} standing for the value ({{ and }} for\n"
    "                   braces); default {}.rec, level_{}.rec or step_{}.rec\n"
    "  -l, --listing F  append the listing to F instead of standard output\n"
    "  --name LIST      only these names (comma-separated, up to four characters)\n"
    "  --kind LIST      only these kinds\n"
    "  --level LIST     only these levels: numbers or ranges A:B (either end open)\n"
    "  --step LIST      only these time steps, as for --level\n"
    "  --allow-damaged  a damaged input ends there, with a warning; the run goes on\n"
    "  --allow-empty    a selection that takes no pair writes no file and succeeds\n"
    "  --compress M[:L] write the files compressed: gzip (levels 1-9), xz (0-9),\n"
    "                   zstd (1-19) or none; without it, a pattern ending in .gz,\n"
    "                   .xz or .zst says ({}.rec.zst)\n"
    "  --threads N      worker threads of the xz and zstd compressors (default:\n"
    "                   every processor the run may use)\n"
    "  --               ends the options\n"
    "  -h, --help       this text; --version the version (each alone)\n"
    "An input - reads standard input. An input compressed with gzip, xz or zstd\n"
    "is read as it is, whatever its name.\n"
    "Exit status: 0 done; 2 a bad command line; 3 a damaged input; 4 a selection\n"
    "that took no pair; 91 too few open files; else the number of the file error\n"
    "(29 not found, 38 a failed write or move, 43 a value that names no file, 48\n"
    "a file the run reads). No file is changed unless the status is 0.\n"
    "See twine-split(1).\n";

// Runs twine-split, called `program`, on its parsed command line (after
// process_start) and returns its exit status; a run that succeeds ends
// with exit status 0 once its files are in place.
int split_main(std::string_view program, const SplitArgs& args);

}  // namespace twine
