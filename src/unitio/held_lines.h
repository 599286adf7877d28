// Held lines: the listing lines written to a unit for a while kept and
// written together, so that a burst of lines (one for each of thousands of
// inputs as a merge starts) costs one write call instead of one each. For
// a stretch of a run in which nothing else is written where the lines go;
// anything that may be written there, or may end the run, hands the lines
// over first: the reader's warnings and the run's reports do (they settle
// every unit's gathered output, gather.h), and so does closing the unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "unitio/outcome.h"

namespace twine {

// From now on the lines written to the formatted unit `unit` are kept
// until they are handed over: by unit_release_lines, by anything that
// hands over a unit's gathered output (which also ends the holding), or
// by the unit's close. They reach the file as the lines written one by one
// would, in one call. `expected`: about how many bytes of lines will be
// kept, room made for them at once (thousands of lines would otherwise
// grow the store by copies into fresh memory).
void unit_hold_lines(std::int32_t unit, std::size_t expected = 0);

// Hands the lines kept to the system and stops holding. A write that fails
// is error 38, handled as `handling` says.
Outcome unit_release_lines(std::int32_t unit, Handling handling = handle_none);

}  // namespace twine
