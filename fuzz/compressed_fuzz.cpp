// Fuzz target: compressed inputs read by the companions' pair reader, held
// to the decoder and to the plain file (compressed_check.cpp).
#include <cstddef>
#include <cstdint>

#include "fuzz_files.h"
#include "targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  twine::fuzz::start_compressed(twine::fuzz::temp_folder());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return twine::fuzz::check_compressed(data, size);
}
