/*
 * Turns the twine-gen command line into a GenArgs. The shared parser splits the arguments by the
 * option table, then the loop applies each option by its id and the single operand becomes the
 * input.
 */
#include "tools/gen/gen_args.h"

namespace twine {
namespace {

enum OptionId { kOutput, kCompress, kThreads };

constexpr ToolOption kOptions[] = {
    {"output", 'o', true, kOutput},
    {"compress", 0, true, kCompress, false, "a method"},
    {"threads", 0, true, kThreads, false, "a number"},
};

}  // namespace

std::string parse_gen_args(int argc, char** argv, GenArgs& a) {
  const ToolCommandLine line = parse_tool_command_line(argc, argv, kOptions);
  a.ask = line.ask;
  if (!line.problem.empty() || line.ask != Ask::run) return line.problem;
  for (const GivenOption& o : line.options) {
    std::string problem;
    if (o.id == kOutput) a.output = o.value;
    if (o.id == kCompress) problem = take_compress_option(o.value, a.compress);
    if (o.id == kThreads) problem = take_threads_option(o.value, a.compress);
    // The first value refused ends the parse, with the options before it already stored in a.
    if (!problem.empty()) return problem;
  }
  if (line.operands.size() > 1) return "more than one text to read";
  if (!line.operands.empty()) a.input = line.operands.front();
  return {};
}

}  // namespace twine
