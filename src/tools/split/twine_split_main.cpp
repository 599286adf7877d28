// The twine-split program: packed-record files split by a label key.
#include "tools/common/options/tool_main.h"
#include "tools/split/split_args.h"
#include "tools/split/split_tool.h"

int main(int argc, char** argv) {
  return twine::run_tool<twine::SplitArgs>(argc, argv, "twine-split", twine::kSplitUsage,
      twine::parse_split_args, twine::split_main);
}
