// The options of the commands that write packed-record files compressed:
// --compress METHOD[:LEVEL] and --threads N, and what they come to for one
// output file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/common/compress/compression.h"

namespace twine {

struct OutputCompression {
  bool given = false;  // --compress given: it holds for every file, whatever its name
  CompressSpec choice;
  int threads = -1;    // --threads; -1: every processor the run may use

  // How the file `name` is written: as --compress says, else as the name's
  // suffix asks (".gz", ".xz", ".zst"); standard output ("-") only when
  // --compress says so.
  CompressSpec for_file(std::string_view name) const;

  // The worker threads of a compressor (0 for one thread alone).
  int worker_threads() const;
};

// Reads the value of --compress into `c`; what is wrong with it, empty when
// nothing is.
std::string take_compress_option(std::string_view value, OutputCompression& c);

// Reads the value of --threads (1 to 256) into `c`.
std::string take_threads_option(std::string_view value, OutputCompression& c);

}  // namespace twine
