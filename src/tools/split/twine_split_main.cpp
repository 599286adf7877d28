// The twine-split program: packed-record files split by a label key.
#include "tools/split/split_args.h"
#include "tools/split/split_tool.h"
#include "unitio/process.h"
#include "unitio/units.h"

int main(int argc, char** argv) {
  // The command line is read before the units start, so that help works
  // whatever the environment holds (a malformed ZANT_ENDIAN ends the start).
  twine::SplitArgs args;
  const std::string problem = twine::parse_split_args(argc, argv, args);
  if (int s = twine::answer_command_line("twine-split", twine::kSplitUsage, args.ask, problem);
      s >= 0) {
    return s;
  }
  twine::process_start(argc, argv);
  const int status = twine::split_main(argc > 0 ? argv[0] : "", args);
  twine::units_close_all();
  return status;
}
