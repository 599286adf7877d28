// The inputs a fuzz target once failed on, kept under fuzz/regressions/
// TARGET/, replayed through that target's own check (fuzz/targets.h). Each
// input runs in a child process of its own, as the fuzzer runs it: a check
// that finds a difference aborts, a sanitizer report ends the process, and
// so does a fatal report of the code under test. Any of these fails the
// test, naming the file and showing what the child said.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "support/child.h"
#include "support/scratch.h"
#include "targets.h"

namespace twine::test {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* name;  // its folder under fuzz/regressions/
  void (*start)(const std::string& parent);
  int (*check)(const std::uint8_t* data, std::size_t size);
};

void PrintTo(const Target& target, std::ostream* os) { *os << target.name; }

const Target kTargets[] = {
    {"chain", fuzz::start_chain, fuzz::check_chain},
    {"reader", fuzz::start_reader, fuzz::check_reader},
    {"binding", fuzz::start_binding, fuzz::check_binding},
    {"compressed", fuzz::start_compressed, fuzz::check_compressed},
    {"in_place", fuzz::start_in_place, fuzz::check_in_place},
};

// How a replay's child ends when the check returned: statuses that nothing
// under test exits with, so that a check which ended the process itself,
// even with status 0, is not taken for one that held.
constexpr int kHeld = 203;
constexpr int kRejected = 202;

const fs::path kRegressions = fs::path(TWINE_SOURCE_DIR) / "fuzz" / "regressions";

std::vector<fs::path> inputs_of(const char* target) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(kRegressions / target, ec)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Replays `bytes` through the target's check in a child; empty when the
// check held, else what went wrong.
std::string replay(const Target& target, const std::string& bytes) {
  const ScratchDir scratch;
  const ChildRun run = run_in_child([&] {
    target.start(scratch.path());
    const int got = target.check(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::fflush(nullptr);
    ::_exit(got == 0 ? kHeld : kRejected);
  });
  if (run.status == kHeld) return "";
  if (run.status == kRejected) return "the target now rejects it unchecked, so it guards nothing";
  constexpr std::size_t kTail = 6000;
  const std::string said =
      run.err.size() > kTail ? "..." + run.err.substr(run.err.size() - kTail) : run.err;
  return "the check failed (the process ended with status " + std::to_string(run.status) +
         "); it said:\n" + said;
}

class FuzzRegressions : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzRegressions, EachInputHoldsUnderTheTargetsCheck) {
  const Target& target = GetParam();
  const std::vector<fs::path> files = inputs_of(target.name);
  if (files.empty()) GTEST_SKIP() << "no inputs under " << (kRegressions / target.name);
  for (const fs::path& file : files) {
    const std::string failure = replay(target, read_file(file));
    if (!failure.empty()) {
      ADD_FAILURE() << "fuzz/regressions/" << target.name << "/" << file.filename().string()
                    << ": " << failure;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressions, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& info) {
                           return std::string(info.param.name);
                         });

// A folder the replay does not know would hold inputs that are never
// checked.
TEST(FuzzRegressionFolders, EachNamesATarget) {
  std::error_code ec;
  std::size_t folders = 0;
  for (const auto& entry : fs::directory_iterator(kRegressions, ec)) {
    if (!entry.is_directory()) continue;
    ++folders;
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(std::any_of(std::begin(kTargets), std::end(kTargets),
                            [&](const Target& t) { return name == t.name; }))
        << "fuzz/regressions/" << name << " names no fuzz target";
  }
  EXPECT_FALSE(ec) << kRegressions << ": " << ec.message();
  EXPECT_GT(folders, 0u);
}

// The replay reports a check that fails, with the check's own words, and
// one that rejects its input.
TEST(FuzzRegressionReplay, ReportsAFailedCheckAndARejectedInput) {
  const Target failing{"failing", fuzz::start_chain, [](const std::uint8_t*, std::size_t) -> int {
                         fuzz::fail("the planted difference");
                       }};
  EXPECT_NE(replay(failing, "x").find("chain_fuzz: the planted difference"), std::string::npos);
  const Target rejecting{"rejecting", fuzz::start_chain,
                         [](const std::uint8_t*, std::size_t) { return -1; }};
  EXPECT_NE(replay(rejecting, "x").find("rejects it"), std::string::npos);
}

}  // namespace
}  // namespace twine::test
