// The twine-gen program: the packed-record file of a dump's text.
#include "tools/gen/gen_args.h"
#include "tools/gen/gen_tool.h"
#include "unitio/process.h"
#include "unitio/units.h"

int main(int argc, char** argv) {
  // The command line is read before the units start, so that help works
  // whatever the environment holds (a malformed ZANT_ENDIAN ends the start).
  twine::GenArgs args;
  const std::string problem = twine::parse_gen_args(argc, argv, args);
  if (int s = twine::answer_command_line("twine-gen", twine::kGenUsage, args.ask, problem);
      s >= 0) {
    return s;
  }
  twine::process_start(argc, argv);
  const int status = twine::gen_main(args);
  twine::units_close_all();
  return status;
}
