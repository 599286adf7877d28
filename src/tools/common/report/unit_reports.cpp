/*
 * Turns the unit layer's fatal facts into a Message and reports it under the program name that one
 * call stores before it installs the handler.
 */
#include "tools/common/report/unit_reports.h"

#include <string>

#include "tools/common/report/message.h"
#include "unitio/units.h"

namespace twine {
namespace {

std::string& reporting_program() {
  static std::string program;
  return program;
}

void report_fatal(const FatalFacts& f) {
  FileFailure failure;
  failure.error = f.error;
  failure.sys_errno = f.sys_errno;
  failure.writes = f.writes;
  failure.note = std::string(f.note);
  failure.remedy = std::string(f.remedy);
  // An empty name is shown as two quotes, because an empty file field would mean a message about
  // no file.
  const std::string shown = f.shown.empty() ? "\"\"" : std::string(f.shown);
  report(reporting_program(), file_error_message(shown, failure));
}

}  // namespace

void report_units_as(std::string_view program) {
  reporting_program() = program;
  units_report_fatal_with(report_fatal);
}

}  // namespace twine
