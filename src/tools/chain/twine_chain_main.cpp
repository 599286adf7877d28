// The twine-chain program: many packed-record files merged in one pass.
#include "env/help.h"
#include "tools/chain/chain_tool.h"
#include "unitio/process.h"
#include "unitio/units.h"

int main(int argc, char** argv) {
  if (int s = twine::help_or_version(argc, argv, "twine-chain", twine::kChainUsage); s >= 0) {
    return s;
  }
  twine::process_start(argc, argv);
  const int status = twine::chain_main(argc, argv);
  twine::units_close_all();
  return status;
}
