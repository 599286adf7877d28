// The one form of the companions' messages on standard error:
//
//   PROGRAM: FILE: what happened: the system's reason; what to do
//
// FILE names the file as the user named it ("b.rec", "standard input"),
// with its number among many inputs ("b.rec (input 2)"); a message about
// no file leaves it out, and the reason and the remedy are left out when
// there is none. Never an internal unit number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "unitio/outcome.h"

namespace twine {

struct Message {
  std::string file;    // as the user named it; empty: the message is about no file
  std::string what;    // what happened
  std::string reason;  // why: the system's reason, or what was found; may be empty
  std::string remedy;  // what to do; may be empty
};

// Why a run failed: the message it reports and the exit status it ends with.
struct Failure {
  Message message;
  int status = 0;
};

// The message without the program's name: "FILE: what: reason; remedy".
std::string message_text(const Message& m);

// One line "PROGRAM: " + message_text(m) on standard error (after what
// standard output holds so far).
void report(std::string_view program, const Message& m);

// How a message names input `number` (from 1) of a command that reads
// several: "b.rec (input 2)"; "standard input (input 2)" for "-". `many`
// false: the file alone.
std::string input_name(std::string_view file, std::int32_t number, bool many);

// How a message names a file the user gave: "-" as the standard stream it
// is for a reader or a writer, other names as they stand (control
// characters shown escaped).
std::string shown_file(std::string_view file, bool writes);

// What the unit layer knows of a failed file: its error number, the
// system's errno behind it (0: none), whether the run writes the file, and
// a note that says why it was refused (empty: none).
struct FileFailure {
  Outcome error = kDone;
  int sys_errno = 0;
  bool writes = false;
  std::string note;
  std::string remedy;  // what to do, when the refusal knows better than the error number
};

// The message of a file error: what happened, the system's reason and what
// to do, by the error number; a note given with the refusal is the reason.
Message file_error_message(std::string file, const FileFailure& f);

// The same with the file error's exit status.
Failure file_failure(std::string file, const FileFailure& f);

}  // namespace twine
