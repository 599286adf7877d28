// The report of twine-diff as text, and the pieces of it that messages and
// the JSON document share.
#pragma once

#include <cstdint>
#include <string>

#include "tools/diff/diff_compare.h"
#include "tools/diff/diff_input.h"
#include "tools/diff/diff_report.h"

namespace twine {

// What a report says of a finished comparison.
struct DiffView {
  const DiffReport& report;
  const DiffInput& a;
  const DiffInput& b;
  const CompareOutcome& outcome;
};

// A data word as the report shows it: "0x3f800000".
std::string hex_word(std::uint32_t w);

// One line of detail, without its newline.
std::string difference_line(const Difference& d);

// The whole report: the lines of detail, the table of names, a line per
// file, the notes, then "identical" or "differ".
std::string report_text(const DiffView& v);

}  // namespace twine
