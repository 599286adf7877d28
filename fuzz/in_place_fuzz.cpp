// Fuzz target: the in-place reader and writer and the merge's turn taking
// against the plain reader, writer and chain (in_place_check.cpp).
#include <cstddef>
#include <cstdint>

#include "fuzz_files.h"
#include "targets.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  twine::fuzz::start_in_place(twine::fuzz::temp_folder());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return twine::fuzz::check_in_place(data, size);
}
