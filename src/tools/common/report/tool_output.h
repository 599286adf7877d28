// Standard output and error messages of the tools.
#pragma once

#include <string_view>

namespace twine {

// The exit statuses are in exit_status.h, the message form in message.h.

// Appends to standard output (buffered). False once a write has failed.
bool out_write(std::string_view text);

// Hands buffered standard output to the system; false if any write failed.
bool out_flush();

// The system's error (errno) of the write to standard output that failed,
// 0 while none has.
int out_error();

// One line "<program>: <message>" on standard error, after what standard
// output holds so far, so that both appear in order.
void tool_error(std::string_view program, std::string_view message);

}  // namespace twine
