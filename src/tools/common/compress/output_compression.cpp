/*
 * Fills an OutputCompression from option text and answers from it. Both parsers return an error
 * text, empty on success; for_file and worker_threads fall back to defaults for options not given.
 */
#include "tools/common/compress/output_compression.h"

#include <sched.h>

#include <charconv>

namespace twine {

CompressSpec OutputCompression::for_file(std::string_view name) const {
  if (given) return choice;
  if (name == "-") return {};
  return {compression_of_name(name), kDefaultLevel};
}

int OutputCompression::worker_threads() const {
  if (threads >= 0) return threads <= 1 ? 0 : threads;
  cpu_set_t set;
  CPU_ZERO(&set);
  // When the affinity call fails, one processor is assumed, which gives 0 workers.
  const int n = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return n <= 1 ? 0 : n;
}

std::string take_compress_option(std::string_view value, OutputCompression& c) {
  c.given = true;
  return parse_compress_spec(value, c.choice);
}

std::string take_threads_option(std::string_view value, OutputCompression& c) {
  int n = 0;
  const auto [end, err] = std::from_chars(value.data(), value.data() + value.size(), n);
  // Checking end refuses "8x", whose 8 parses; c.threads then keeps its value.
  if (err != std::errc() || end != value.data() + value.size() || n < 1 || n > 256) {
    return "--threads: \"" + std::string(value) + "\" is not a number from 1 to 256";
  }
  c.threads = n;
  return {};
}

}  // namespace twine
