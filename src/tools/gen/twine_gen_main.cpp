// The twine-gen program: the packed-record file of a dump's text.
#include "tools/common/options/tool_main.h"
#include "tools/gen/gen_args.h"
#include "tools/gen/gen_tool.h"

int main(int argc, char** argv) {
  // Its run needs no program name.
  const auto run = [](std::string_view, const twine::GenArgs& a) { return twine::gen_main(a); };
  return twine::run_tool<twine::GenArgs>(argc, argv, "twine-gen", twine::kGenUsage,
      twine::parse_gen_args, run);
}
