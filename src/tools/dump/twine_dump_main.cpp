// The twine-dump program: packed-record files as text.
#include "tools/common/options/tool_main.h"
#include "tools/dump/dump_args.h"
#include "tools/dump/dump_tool.h"

int main(int argc, char** argv) {
  // Its run needs no program name.
  const auto run = [](std::string_view, const twine::DumpArgs& a) { return twine::dump_main(a); };
  return twine::run_tool<twine::DumpArgs>(argc, argv, "twine-dump", twine::kDumpUsage,
      twine::parse_dump_args, run);
}
