// The fatal unit report: the line on standard error and the exit status.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "unitio/gather.h"
#include "unitio/report.h"
#include "unitio/status_line.h"
#include "unitio/sysio.h"
#include "unitio/unit_table.h"
#include "unitio/units.h"

namespace twine {
namespace {

// The program's own form of the report; none: the fixed line.
FatalReporter fatal_reporter = nullptr;

}  // namespace

void units_report_fatal_with(FatalReporter reporter) { fatal_reporter = reporter; }

std::string error_text(Outcome error, std::int32_t unit, std::string_view path) {
  const char* pattern = nullptr;
  switch (error) {
    case kErrPermission: pattern = "permission to access file denied"; break;
    case kErrExists: pattern = "cannot overwrite existing file"; break;
    case kErrEndOfFile: pattern = "end-of-file during read"; break;
    case kErrNotFound: pattern = "file not found"; break;
    case kErrOpen: pattern = "open failure"; break;
    case kErrWrite: pattern = "error during write"; break;
    case kErrRead: pattern = "error during read"; break;
    case kErrNoDevice: pattern = "no such device"; break;
    case kErrName: pattern = "file name specification error"; break;
    case kErrReadOnly: pattern = "write to READONLY file"; break;
    case kErrInUse: pattern = "file already in use by another unit"; break;
    case kErrShortRecord: pattern = "input statement requires too much data"; break;
    case kErrTooManyFiles: return "too many open files";
    default: pattern = "unknown error"; break;
  }
  std::string text(pattern);
  text += ", unit " + std::to_string(unit) + ", file ";
  text.append(path);
  return text;
}

void unit_fatal(std::int32_t unit, Outcome error) {
  // The other files get what was gathered for them before anything is
  // reported: a report may be the last thing the process does.
  units_flush_gathered(unit);
  status_line_clear();
  const UnitEntry& e = unit_entry(unit);
  if (fatal_reporter != nullptr) {
    fatal_reporter({unit, error, unit_shown_name(e), e.last_errno, e.report_note, e.report_remedy,
                    e.role == UnitRole::writes || e.written});
  } else {
    const std::string line =
        "quorex: severe (" + std::to_string(error) + "): " + error_text(error, unit, e.path) + "\n";
    // Straight to descriptor 2: the report must get out even when the unit
    // layer itself is what failed. Nothing is left to do if it cannot.
    write_bytes(2, line.data(), line.size());
  }
  units_close_all();
  std::exit(error);
}

}  // namespace twine
