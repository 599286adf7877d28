// Outcome codes and condition handling shared by every unit call.
#pragma once

#include <cstdint>

namespace twine {

// Every unit call returns one of these: 0 done, -1 end of file, or a
// positive error number from the table below.
using Outcome = std::int32_t;

inline constexpr Outcome kDone = 0;
inline constexpr Outcome kEndOfFile = -1;

// Error numbers. The numbers are part of the program's interface: the fatal
// unit report ends the process with the error number as its exit status.
enum ErrorNumber : Outcome {
  kErrPermission = 9,        // open refused even for reading
  kErrExists = 10,           // EEXIST on open
  kErrEndOfFile = 24,        // end of file the caller did not take over
  kErrNotFound = 29,         // must_exist and no such file
  kErrOpen = 30,             // any other open failure
  kErrWrite = 38,            // a failing write
  kErrRead = 39,             // a failing read, or a file ending inside a record
  kErrNoDevice = 42,         // ENXIO on open
  kErrName = 43,             // ENOTDIR, ENAMETOOLONG, or an empty name
  kErrReadOnly = 47,         // write to a unit opened read-only
  kErrInUse = 48,            // the file is already bound to a unit in a conflicting way
  kErrShortRecord = 67,      // record shorter than the words requested
  kErrTooManyFiles = 603,    // EMFILE on open
};

// The conditions a caller takes over. A condition not taken over ends the
// process with the fatal unit report.
enum Handling : unsigned {
  handle_none = 0,
  take_errors = 1u << 0,  // an error comes back as its positive outcome
  take_end = 1u << 1,     // end of file comes back as -1
};

constexpr Handling operator|(Handling a, Handling b) {
  return static_cast<Handling>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

}  // namespace twine
