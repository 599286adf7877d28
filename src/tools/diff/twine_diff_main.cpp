// The twine-diff program: two packed-record files compared pair by pair.
#include "tools/common/options/tool_main.h"
#include "tools/diff/diff_args.h"
#include "tools/diff/diff_tool.h"

int main(int argc, char** argv) {
  // Its run needs no program name.
  const auto run = [](std::string_view, const twine::DiffArgs& a) { return twine::diff_main(a); };
  return twine::run_tool<twine::DiffArgs>(argc, argv, "twine-diff", twine::kDiffUsage,
                                          twine::parse_diff_args, run);
}
