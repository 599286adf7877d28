// The twine-chain program: many packed-record files merged in one pass.
#include "tools/chain/chain_args.h"
#include "tools/chain/chain_tool.h"
#include "unitio/process.h"
#include "unitio/units.h"

int main(int argc, char** argv) {
  // The command line is read before the units start, so that help works
  // whatever the environment holds (a malformed ZANT_ENDIAN ends the start).
  twine::ChainArgs args;
  const std::string problem = twine::parse_chain_args(argc, argv, args);
  if (int s = twine::answer_command_line("twine-chain", twine::kChainUsage, args.ask, problem);
      s >= 0) {
    return s;
  }
  twine::process_start(argc, argv);
  const int status = twine::chain_main(argc > 0 ? argv[0] : "", args);
  twine::units_close_all();
  return status;
}
