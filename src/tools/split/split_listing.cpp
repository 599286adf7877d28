/*
 * Builds the listing lines of a split run as strings and prints nothing itself. Numbers are set in
 * fixed widths and file names pass through printable(), while the damage text goes in as given. No
 * string ends with a line break.
 */
#include "tools/split/split_listing.h"

#include "tools/common/text/text_form.h"
#include "unitio/lines.h"

namespace twine {

std::string split_warning_lines(std::int32_t input, std::string_view file,
                                std::string_view damage) {
  // The nine blanks put INPUT under the word after "WARNING: ".
  return "WARNING: DAMAGED INPUT, READ NO FURTHER\n         INPUT" + edit_int(input, 6) + ": " +
         printable(file) + ": " + std::string(damage);
}

std::string split_input_counts_line(std::int32_t input, std::int32_t read, std::int32_t taken,
                                    std::string_view file) {
  return " INPUT" + edit_int(input, 6) + " RECORDS READ =" + edit_int(read, 10) +
         ", TAKEN =" + edit_int(taken, 10) + "  " + printable(file);
}

std::string split_file_line(SplitKey key, std::string_view value, std::int32_t pairs,
                            std::string_view file) {
  // Eleven columns hold the widest 32-bit number, -2147483648. A longer text is not cut and moves
  // the rest of the line right.
  constexpr std::size_t kValueColumns = 11;
  std::string line = " ";
  // Each key takes five columns, so values start in the same one.
  switch (key) {
    case SplitKey::name: line += "NAME "; break;
    case SplitKey::kind: line += "KIND "; break;
    case SplitKey::level: line += "LEVEL"; break;
    case SplitKey::step: line += "STEP "; break;
  }
  line += ' ';
  std::string shown = printable(value);
  if (shown.size() < kValueColumns) {
    const std::string pad(kValueColumns - shown.size(), ' ');
    // Level 12 gets nine blanks before it, a name ABC eight after it.
    const bool number = key == SplitKey::level || key == SplitKey::step;
    shown = number ? pad + shown : shown + pad;
  }
  return line + shown + " RECORDS =" + edit_int(pairs, 10) + "  " + printable(file);
}

std::string split_total_line(std::int32_t inputs, std::int32_t read, std::int32_t files,
                             std::int32_t written) {
  return "0INPUTS =" + edit_int(inputs, 6) + ", RECORDS READ =" + edit_int(read, 10) +
         ", FILES =" + edit_int(files, 6) + ", FOR A WRITTEN TOTAL OF =" + edit_int(written, 10);
}

}  // namespace twine
