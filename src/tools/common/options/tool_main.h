// The life of a companion program, the same for each: its command line read
// before the units start, so that help works whatever the environment holds
// (a malformed ZANT_ENDIAN ends the start); --help, --version or a usage
// error answered; a ZANT_ENDIAN that names a unit the command does not use
// refused; then the run, and every unit closed after it.
#pragma once

#include <string>
#include <string_view>

#include "tools/common/options/tool_options.h"
#include "unitio/process.h"
#include "unitio/units.h"

namespace twine {

// Which units a command's ZANT_ENDIAN may name: those common to every
// command, or those and units of its own that only its run knows
// (twine-chain's inputs, once it has read --inputs-from), which the run
// then checks itself (units_refuse_unused_endian_units) before it opens any
// file.
enum class EndianUnits { common, checked_by_the_run };

// Runs a companion called `program`: `parse` fills an Args (with its `ask`)
// from the command line and returns what is wrong with it; `run` gets the
// name the program was called by and the Args, and returns the exit status.
template <class Args, class Parse, class Run>
int run_tool(int argc, char** argv, std::string_view program, std::string_view usage,
             Parse parse, Run run, EndianUnits units = EndianUnits::common) {
  Args args;
  const std::string problem = parse(argc, argv, args);
  if (int s = answer_command_line(program, usage, args.ask, problem); s >= 0) return s;
  process_start(argc, argv, program);
  if (units == EndianUnits::common) units_refuse_unused_endian_units();
  const int status = run(std::string_view(argc > 0 ? argv[0] : ""), args);
  units_close_all();
  return status;
}

}  // namespace twine
