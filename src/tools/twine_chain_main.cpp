// The twine-chain program: many packed-record files merged in one pass.
#include "tools/chain_tool.h"
#include "unitio/process.h"
#include "unitio/units.h"

int main(int argc, char** argv) {
  // A lone --help, -h or --version is to be answered here, before any unit
  // is set up, with twine::kChainUsage as the usage text.
  twine::process_start(argc, argv);
  const int status = twine::chain_main(argc, argv);
  twine::units_close_all();
  return status;
}
