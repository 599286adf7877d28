// The merge driver: binds the command line, merges input A (unit 1) and
// input B (unit 2) into the output (unit 3), lists first labels and counts.
#pragma once

#include "merge/input.h"

namespace twine {

// Runs the whole merge; ends the process through xit (never returns).
[[noreturn]] void twine_main();

}  // namespace twine
