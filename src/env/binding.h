// Binding of command-line arguments to I/O units, and the echo of the
// command line as acted on.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace twine {

// Binds argument k to units[k-1] (6 = the listing file, appended; any other
// unit a data file, unformatted), fills machtyp and writes the command-line
// echo to the listing. Returns only when the binding succeeded; every error
// ends the run through xit("JCLPNT", code).
void jclpnt(std::span<const std::int32_t> units);

// Opens `unit` on `filname` for appending, taking errors; ios receives the
// outcome of the open.
void ofappnd(std::int32_t unit, std::string_view filname, std::string_view format,
             std::int32_t& ios);

}  // namespace twine
