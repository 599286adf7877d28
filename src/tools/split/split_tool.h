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
    "                   [--step LIST] [--allow-damaged] IN...\n"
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
    "  --               ends the options\n"
    "  -h, --help       this text; --version the version (each alone)\n"
    "An input - reads standard input.\n"
    "Exit status: 0 done, 1 a damaged input, an unusable value or a file error\n"
    "(no file was changed), 2 a bad command line.\n"
    "See twine-split(1).\n";

// Runs twine-split, called `program`, on its parsed command line (after
// process_start) and returns its exit status; a run that succeeds ends
// through xit instead.
int split_main(std::string_view program, const SplitArgs& args);

}  // namespace twine
