// Fuzz target: the merge of many inputs (chain_check.cpp).
#include <cstddef>
#include <cstdint>

#include "fuzz_files.h"
#include "targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  twine::fuzz::start_chain(twine::fuzz::temp_folder());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return twine::fuzz::check_chain(data, size);
}
