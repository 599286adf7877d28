// The unit layer's fatal reports in the companions' one message form: a
// failure the run does not take over (a file it cannot open, a write that
// fails) ends it with "PROGRAM: FILE: what happened: why; what to do" and
// the file error's number as the exit status, never with the unit number
// or twine's fixed report.
#pragma once

#include <string_view>

namespace twine {

// From now on the unit layer's fatal reports speak for `program`.
void report_units_as(std::string_view program);

}  // namespace twine
