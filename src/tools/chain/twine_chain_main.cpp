// The twine-chain program: many packed-record files merged in one pass.
#include "tools/common/options/tool_main.h"
#include "tools/chain/chain_args.h"
#include "tools/chain/chain_tool.h"

int main(int argc, char** argv) {
  return twine::run_tool<twine::ChainArgs>(argc, argv, "twine-chain", twine::kChainUsage,
      twine::parse_chain_args, twine::chain_main, twine::EndianUnits::checked_by_the_run);
}
