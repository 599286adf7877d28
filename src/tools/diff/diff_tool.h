// twine-diff: compares two packed-record files pair by pair and reports
// where they differ.
#pragma once

#include <string_view>

#include "tools/diff/diff_args.h"

namespace twine {

// The help text that main hands to run_tool. Adjacent literals join into one string, so each piece
// must carry its own newline. Its numbers are typed in and nothing here checks them against the
// code: the 56 bytes a pair repeat kIndexEntryBytes in pair_index.h, and the statuses repeat what
// compare_and_report and diff_main return, so a change there must be made here too. Status 48
// comes from the check diff_main makes before it opens either file; it makes that check only
// without --brief, since a brief run writes no report into standard output.
inline constexpr std::string_view kDiffUsage =
    "usage: twine-diff [-q] [--json] [--max N] [--allow-damaged] [--allow-empty]\n"
    "                  [--name|--kind|--level|--step LIST]... A B\n"
    "Compares two packed-record files pair by pair. Pairs are matched by kind,\n"
    "step, name and level (a key that repeats, occurrence by occurrence); their\n"
    "labels and data words are compared, in whatever byte order each file is.\n"
    "  -q, --brief      print nothing, the status says it; stop at the first\n"
    "                   difference\n"
    "  --json           the report as one JSON document\n"
    "  --max N          lines of detail at most (default 20; 0: none)\n"
    "  --allow-damaged  compare a damaged file up to its damage; without it a\n"
    "                   damaged file stops the run with status 3\n"
    "  --allow-empty    a selection that takes no pair compares nothing and\n"
    "                   succeeds, rather than failing with status 4\n"
    "  --name LIST      compare only the pairs of these names (comma-separated,\n"
    "                   one to four characters each); --kind LIST likewise\n"
    "  --level LIST, --step LIST  numbers or ranges A:B, either end open (100:).\n"
    "                   Different options must all hold, items of a list any\n"
    "  --               ends the options\n"
    "  -h, --help       this text; --version the version (each alone)\n"
    "The report: a line per pair only in A or only in B, per pair whose labels\n"
    "differ, per pair whose data differ (how many words, the first of them and\n"
    "its values) or are of different lengths; per name the pairs compared,\n"
    "identical, differing, only in A and only in B; a line per file; then\n"
    "\"identical\" or \"differ\". Files in merge order are read once, side by\n"
    "side, in constant memory; others through an index of 56 bytes a pair. A\n"
    "file - is standard input (for one of the two). A file compressed with gzip,\n"
    "xz or zstd is read as it is, whatever its name.\n"
    "Exit status: 0 identical; 1 differ; 2 a bad command line; 3 a damaged file\n"
    "(without --allow-damaged); 4 a selection that took no pair; 5 not enough\n"
    "memory; any other: the number of the file error reported (9 permission,\n"
    "29 not found, 30 open failure, 38 a write failed, 39 a read failed, 43 a\n"
    "bad file name, 48 an input that is also standard output).\n"
    "See twine-diff(1).\n";

// Runs twine-diff on its parsed command line (after process_start) and
// returns its exit status.
int diff_main(const DiffArgs& args);

}  // namespace twine
