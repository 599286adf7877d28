// The exit statuses of the companion commands: one table, the same cause
// giving the same status in every command. File errors keep the numbers of
// the unit layer (and of twine), so that a batch job reads one table for
// the whole toolkit; the shell shows a death by signal N as 128 + N.
#pragma once

#include "unitio/outcome.h"

namespace twine {

enum ExitStatus : int {
  kExitOk = 0,               // done; in order; identical
  kExitDiffers = 1,          // a check or a comparison found a difference
  kExitUsage = 2,            // a command line that cannot be acted on
  kExitDamaged = 3,          // a damaged input (text that is no pairs' text for twine-gen)
  kExitNothingSelected = 4,  // a selection that took no pair of any input
  kExitNoMemory = 5,         // not enough memory for the run's buffers
  // 9, 29, 30, 38, 39, 42, 43, 47, 48: the file error of that number
  kExitTooManyFiles = 91,    // too many open files, even for a merge in passes
  kExitBadLabel = 134,       // a label with a bad packing density stopped a merge
};

// The exit status of a file error: its number, as the system shows it (603,
// too many open files, is 91).
constexpr int file_error_status(Outcome error) { return static_cast<int>(error) % 256; }

}  // namespace twine
