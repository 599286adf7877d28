// The twine-dump program: packed-record files as text.
#include "tools/dump/dump_args.h"
#include "tools/dump/dump_tool.h"
#include "unitio/process.h"
#include "unitio/units.h"

int main(int argc, char** argv) {
  // The command line is read before the units start, so that help works
  // whatever the environment holds (a malformed ZANT_ENDIAN ends the start).
  twine::DumpArgs args;
  const std::string problem = twine::parse_dump_args(argc, argv, args);
  if (int s = twine::answer_command_line("twine-dump", twine::kDumpUsage, args.ask, problem);
      s >= 0) {
    return s;
  }
  twine::process_start(argc, argv);
  const int status = twine::dump_main(args);
  twine::units_close_all();
  return status;
}
