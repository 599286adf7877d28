/*
 * Defines the command-line help as one constant block of text, kept out of the header so that a
 * change of wording recompiles this source alone.
 */
#include "merge/usage.h"

namespace twine {

// A namespace-scope const is local to its source unless declared extern first, so without the
// header's declaration other sources could not link to it. The adjacent literals join into one, so
// each must carry its own newline.
const std::string_view kTwineUsage =
    "usage: twine [A [B [OUT [LISTING]]]]\n"
    "Merges the packed-record files A and B into OUT, ordered by time step, name\n"
    "and level, and writes a listing of what it did.\n"
    "  A, B         the inputs (a missing one is created empty)\n"
    "  OUT          the merged output (replaced)\n"
    "  LISTING      the listing file, appended to; without it the listing goes to\n"
    "               standard output\n"
    "  _            at any position: that file keeps its default\n"
    "  output=NAME  at any position: the listing file\n"
    "Default files: the file named by ZANT1, ZANT2, ZANT3 and ZANT6 for A, B, OUT\n"
    "and the listing; else zant.1, zant.2 and zant.3 in the current folder, and\n"
    "the listing on standard output.\n"
    "ZANT_ENDIAN=big (or big:1,3 for some units) reads and writes big-endian files.\n"
    "Exit status: 0 merged; 134 a bad command line or label (see the END banner);\n"
    "2 a malformed ZANT_ENDIAN, or an argument such as -o (twine takes no options);\n"
    "any other status, a file error of that number.\n"
    "Alone on the command line, -h or --help shows this text and --version the\n"
    "version.\n"
    "See twine(1).\n";

}  // namespace twine
