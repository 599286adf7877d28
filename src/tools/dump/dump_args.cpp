/*
 * Turns the arguments of twine-dump into a DumpArgs. The shared parser splits the line by a table
 * of flags that take no value; the rules between flags are then checked here, and the returned
 * text is the first problem found.
 */
#include "tools/dump/dump_args.h"

namespace twine {
namespace {

enum OptionId { kLabels, kCheck, kSummary, kJson };

constexpr ToolOption kOptions[] = {
    {"labels", 0, false, kLabels},
    {"check", 0, false, kCheck},
    {"summary", 0, false, kSummary},
    {"json", 0, false, kJson},
};

}  // namespace

std::string parse_dump_args(int argc, char** argv, DumpArgs& a) {
  const ToolCommandLine line = parse_tool_command_line(argc, argv, kOptions);
  a.ask = line.ask;
  // Help and version requests leave here with an empty problem, before the check below could
  // refuse them for naming no file.
  if (!line.problem.empty() || line.ask != Ask::run) return line.problem;
  for (const GivenOption& o : line.options) {
    a.labels = a.labels || o.id == kLabels;
    a.check = a.check || o.id == kCheck;
    a.summary = a.summary || o.id == kSummary;
    a.json = a.json || o.id == kJson;
  }
  a.files = line.operands;
  if (a.files.empty()) return "no file named";
  // JSON is one document: it says what the summary says, and label lines
  // would break it.
  if (a.json && !a.summary) return "--json goes with --summary";
  if (a.json && a.labels) return "--json and --labels do not go together";
  return {};
}

}  // namespace twine
