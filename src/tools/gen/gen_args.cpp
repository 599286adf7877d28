/*
 * Turns the argument list into a GenArgs, leaving the splitting of options from operands to the
 * common parser and accepting at most one operand.
 */
#include "tools/gen/gen_args.h"

namespace twine {
namespace {

enum OptionId { kOutput };

constexpr ToolOption kOptions[] = {{"output", 'o', true, kOutput}};

}  // namespace

std::string parse_gen_args(int argc, char** argv, GenArgs& a) {
  const ToolCommandLine line = parse_tool_command_line(argc, argv, kOptions);
  a.ask = line.ask;
  // Help and version requests also leave here, with an empty problem text.
  if (!line.problem.empty() || line.ask != Ask::run) return line.problem;
  for (const GivenOption& o : line.options) {
    if (o.id == kOutput) a.output = o.value;
  }
  if (line.operands.size() > 1) return "more than one text to read";
  if (!line.operands.empty()) a.input = line.operands.front();
  return {};
}

}  // namespace twine
