// Input generator and output checker of the merge benchmark.
//
//   twine-bench-gen generate WORKLOAD DIR [MIB]
//       writes the workload's inputs, DIR/a.rec and DIR/b.rec (DIR/in1.rec
//       to DIR/inN.rec for the workloads of N inputs taking turns), of MIB
//       each (default the workload's own size) and prints, as key=value
//       lines, what they hold and what a correct merge of them must produce:
//       its pair count, byte count and cksum (for N inputs, the merge of all
//       N in their order); for a workload with a selected name, also the
//       name and the pair count, byte count and cksum of the merge of the
//       pairs of that name alone (select_name, select_pairs, ...).
//   twine-bench-gen count FILE
//       checks the record framing of FILE and prints its number of pairs.
//   twine-bench-gen paircopy OUT FILE...
//       copies the pairs of the FILEs to OUT, one write call per pair (the
//       benchmark's pair-by-pair baseline).
//   twine-bench-gen list
//       prints the workload names.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gen/crc.h"
#include "gen/framing.h"
#include "gen/paircopy.h"
#include "gen/pairs.h"
#include "gen/sink.h"
#include "gen/workloads.h"

namespace {

constexpr std::int64_t kBufferWords = 616652;

// The output buffers of all inputs together stay within this, whatever
// their number; each input gets at least kLeastSinkBuffer.
constexpr std::size_t kSinkBuffers = 32u << 20;
constexpr std::size_t kLeastSinkBuffer = 64u << 10;
constexpr std::size_t kMostSinkBuffer = 4u << 20;

// Lets the process hold `files` open files at once, raising its soft limit
// up to the hard one when needed. Returns false, after a message, when even
// the hard limit is too low.
bool room_for_files(std::size_t files) {
  struct rlimit rl {};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= files) {
    return true;
  }
  if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < files) {
    std::fprintf(stderr, "twine-bench-gen: the inputs need %zu open files; the limit is %llu\n", files,
                 static_cast<unsigned long long>(rl.rlim_max));
    return false;
  }
  rl.rlim_cur = files;
  if (::setrlimit(RLIMIT_NOFILE, &rl) == 0) return true;
  std::fprintf(stderr, "twine-bench-gen: cannot raise the open-file limit to %zu\n", files);
  return false;
}

int usage() {
  std::fprintf(stderr,
               "usage: twine-bench-gen generate WORKLOAD DIR [MIB]\n"
               "       twine-bench-gen count FILE\n"
               "       twine-bench-gen paircopy OUT FILE...\n"
               "       twine-bench-gen list\n");
  return 2;
}

// Writes the workload's inputs in `dir`, each as its name plus ".rec", and
// prints what they hold and what their merge must write.
int generate_inputs(std::string_view workload, const std::string& dir, std::int64_t bytes_per_input) {
  const std::vector<std::string> names = bench::input_names(workload);
  if (names.empty()) {
    std::fprintf(stderr, "twine-bench-gen: unknown workload %.*s\n", static_cast<int>(workload.size()),
                 workload.data());
    return 2;
  }
  if (!room_for_files(names.size() + 8)) return 1;
  const std::size_t buffer =
      std::clamp(kSinkBuffers / names.size(), kLeastSinkBuffer, kMostSinkBuffer);
  std::vector<std::unique_ptr<bench::FileSink>> inputs;
  for (const std::string& name : names) {
    inputs.push_back(std::make_unique<bench::FileSink>(dir + "/" + name + ".rec", buffer));
    if (!inputs.back()->ok()) {
      std::fprintf(stderr, "twine-bench-gen: cannot create the inputs in %s\n", dir.c_str());
      return 1;
    }
  }
  bench::Cksum merged;
  bench::Cksum first;  // lets the caller check this checksum against cksum(1)
  bench::Cksum selected;
  const std::string_view select = bench::selected_name(workload);
  std::int64_t pairs_selected = 0;
  std::vector<std::int64_t> pairs(names.size());
  std::int64_t pairs_merged = 0, max_pair = 0;
  std::vector<char> bytes;
  bool too_large = false;
  bench::walk_workload(workload, bytes_per_input, [&](const bench::PairSpec& p, const std::vector<int>& in) {
    // The merge's record buffers hold 616652 words, label included; a
    // larger pair would be cut, which is not what this benchmark measures.
    if (bench::data_bytes(p) / 4 + 8 > kBufferWords) too_large = true;
    bench::encode_pair(p, bytes);
    max_pair = std::max<std::int64_t>(max_pair, static_cast<std::int64_t>(bytes.size()));
    for (const int i : in) {
      inputs[static_cast<std::size_t>(i)]->write(bytes.data(), bytes.size());
      if (i == 0) first.update(bytes.data(), bytes.size());
      ++pairs[static_cast<std::size_t>(i)];
    }
    merged.update(bytes.data(), bytes.size());
    ++pairs_merged;
    if (!select.empty() && p.name == select) {
      selected.update(bytes.data(), bytes.size());
      ++pairs_selected;
    }
  });
  if (too_large) {
    std::fprintf(stderr, "twine-bench-gen: a pair of %.*s does not fit the merge's buffers\n",
                 static_cast<int>(workload.size()), workload.data());
    return 1;
  }
  std::string list;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (!inputs[i]->close()) {
      std::fprintf(stderr, "twine-bench-gen: writing the inputs in %s failed\n", dir.c_str());
      return 1;
    }
    std::printf("pairs_%s=%lld\nbytes_%s=%llu\n", names[i].c_str(), static_cast<long long>(pairs[i]),
                names[i].c_str(), static_cast<unsigned long long>(inputs[i]->bytes()));
    list += (i == 0 ? "" : ",") + names[i];
  }
  std::printf("inputs=%s\ncksum_%s=%u\n", list.c_str(), names[0].c_str(), first.value());
  std::printf("largest_pair=%lld\nexpect_pairs=%lld\nexpect_bytes=%llu\nexpect_cksum=%u\n",
              static_cast<long long>(max_pair), static_cast<long long>(pairs_merged),
              static_cast<unsigned long long>(merged.length()), merged.value());
  if (!select.empty()) {
    std::printf("select_name=%.*s\nselect_pairs=%lld\nselect_bytes=%llu\nselect_cksum=%u\n",
                static_cast<int>(select.size()), select.data(), static_cast<long long>(pairs_selected),
                static_cast<unsigned long long>(selected.length()), selected.value());
  }
  return 0;
}

// Walks the pairs of a packed-record file, checking their framing.
int count_pairs(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    std::fprintf(stderr, "twine-bench-gen: cannot open %s\n", path.c_str());
    return 1;
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const char* base = nullptr;
  if (size > 0) {
    void* m = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m == MAP_FAILED) {
      std::fprintf(stderr, "twine-bench-gen: cannot map %s\n", path.c_str());
      return 1;
    }
    ::madvise(m, size, MADV_SEQUENTIAL);
    base = static_cast<const char*>(m);
  }
  ::close(fd);
  std::uint64_t at = 0, pairs = 0;
  while (at < size) {
    const std::int64_t n = bench::pair_length(base + at, size - at);
    if (n <= 0) break;
    at += static_cast<std::uint64_t>(n);
    ++pairs;
  }
  if (at != size) {
    std::fprintf(stderr, "twine-bench-gen: %s: bad record framing at byte %llu\n", path.c_str(),
                 static_cast<unsigned long long>(at));
    return 1;
  }
  std::printf("%llu\n", static_cast<unsigned long long>(pairs));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "list") {
    for (std::string_view name : bench::workload_names()) {
      std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
    }
    return 0;
  }
  if (args.size() == 2 && args[0] == "count") return count_pairs(args[1]);
  if (args.size() >= 3 && args[0] == "paircopy") {
    return bench::copy_pairs(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  }
  if ((args.size() == 3 || args.size() == 4) && args[0] == "generate") {
    std::int64_t bytes = bench::default_bytes_per_input(args[1]);
    if (args.size() == 4) bytes = static_cast<std::int64_t>(std::atof(args[3].c_str()) * 1024 * 1024);
    return generate_inputs(args[1], args[2], bytes);
  }
  return usage();
}
