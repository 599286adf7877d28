/*
 * Builds a listing's first line as one string, escaping unprintable bytes so that no argument can
 * break the line.
 */
#include "tools/common/text/echo_line.h"

#include "tools/common/text/text_form.h"

namespace twine {

std::string echo_line(std::string_view program, std::span<const std::string> args, bool to_file) {
  std::string line = to_file ? " ** " : "0** ";
  line += printable(program);
  for (std::size_t i = 0; i < args.size(); ++i) {
    line += i == 0 ? "(" : ",";
    line += printable(args[i]);
  }
  // Without arguments no parenthesis was opened, so none is closed.
  if (!args.empty()) line += ")";
  if (to_file) line += " **";
  return line;
}

}  // namespace twine
