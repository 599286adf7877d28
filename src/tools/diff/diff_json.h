// The report of twine-diff as one JSON document of the toolkit's schema
// (docs/json.md): the same report as the text, with null for what is not
// known (a comparison that did not finish, a file that was not read).
#pragma once

#include <string>

#include "tools/diff/diff_compare.h"
#include "tools/diff/diff_input.h"
#include "tools/diff/diff_report.h"

namespace twine {

struct DiffDocument {
  const DiffInput& a;
  const DiffInput& b;
  const DiffReport* report = nullptr;       // null: the comparison did not finish
  const CompareOutcome* outcome = nullptr;  // null: it did not start
  int exit_status = 0;
  bool allow_damaged = false;
  bool allow_empty = false;
  std::int64_t max = 0;
};

// The document, indented, ending in a newline.
std::string diff_json(const DiffDocument& d);

}  // namespace twine
