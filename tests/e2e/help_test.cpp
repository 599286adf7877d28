// --help, -h and --version alone on the command line: the usage text or the
// version on standard output, status 0, and no file touched.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "support/scratch.h"

namespace twine::test {
namespace {

struct Program {
  std::string name;
  std::string exe;
  std::vector<std::string> usage_lines;  // lines the usage text must hold
};

const std::vector<Program>& programs() {
  static const std::vector<Program> all = {
      {"twine",
       TWINE_EXE,
       {"usage: twine [A [B [OUT [LISTING]]]]", "  _            at any position: that file keeps its default",
        "  output=NAME  at any position: the listing file", "See twine(1)."}},
      {"twine-dump", TWINE_DUMP_EXE, {"usage: twine-dump [--labels] [--check] FILE...", "See twine-dump(1)."}},
      {"twine-gen", TWINE_GEN_EXE, {"usage: twine-gen [-o FILE] [TEXT]", "See twine-gen(1)."}},
      {"twine-chain", TWINE_CHAIN_EXE,
       {"usage: twine-chain -o OUT [-l LISTING] [--dropped FILE] [--progress] IN1 IN2 [IN3 ...]",
        "See twine-chain(1)."}},
      {"twine-split", TWINE_SPLIT_EXE,
       {"usage: twine-split --by name|kind|level|step [-d DIR] [--pattern PATTERN]",
        "See twine-split(1)."}},
  };
  return all;
}

// Every entry of a folder, whatever its type.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  return names;
}

TEST(Help, EachWordAloneAnswersAndTouchesNoFile) {
  for (const Program& p : programs()) {
    std::string help_text;
    for (const std::string word : {"--help", "-h", "--version"}) {
      SCOPED_TRACE(p.name + " " + word);
      ScratchDir dir;
      const test::Run run = run_program(p.exe, {word}, dir.path());
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
      if (word == "--version") {
        EXPECT_EQ(run.out, p.name + " " TWINE_VERSION "\n");
        continue;
      }
      EXPECT_EQ(run.out.rfind(p.usage_lines.front() + "\n", 0), 0u) << run.out;
      for (const std::string& line : p.usage_lines) {
        EXPECT_NE(("\n" + run.out).find("\n" + line + "\n"), std::string::npos) << line;
      }
      EXPECT_TRUE(run.out.ends_with("See " + p.name + "(1).\n")) << run.out;
      if (help_text.empty()) help_text = run.out;
      EXPECT_EQ(run.out, help_text);
    }
  }
}

TEST(Help, WorksWhateverTheEnvironmentHolds) {
  // A malformed byte-order setting ends a run before its first file; the
  // help does not depend on it.
  for (const Program& p : programs()) {
    ScratchDir dir;
    const test::Run run = run_program(p.exe, {"--help"}, dir.path(), {{"ZANT_ENDIAN", "sideways"}, {"ZANT6", "lst"}});
    EXPECT_EQ(run.status, 0) << p.name << ": " << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("usage: " + p.name + " ", 0), 0u) << run.out;
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{}) << p.name;
  }
}

TEST(Help, UnwritableStandardOutputGivesStatusOne) {
  for (const Program& p : programs()) {
    for (const char* word : {"--help", "--version"}) {
      ScratchDir dir;
      const test::Run run = run_shell("\"$EXE\" " + std::string(word) + " >/dev/full", dir.path(), {{"EXE", p.exe}});
      EXPECT_EQ(run.status, 1) << p.name << " " << word;
      EXPECT_EQ(entries(dir.path()), std::vector<std::string>{}) << p.name;
    }
  }
}

TEST(Help, AmongOtherArgumentsTheWordIsAFileNameToTwine) {
  ScratchDir dir;
  const test::Run run = run_twine({"--help", "b", "c"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, echo_out("(--help,b,c)") + counts(0, 0, 0, 0) + kEndBanner);
  EXPECT_EQ(folder_files(dir.path()), (Files{{"--help", ""}, {"b", ""}, {"c", ""}}));
}

TEST(Help, TheToolsTakeHelpAnywhereInTheirOptions) {
  ScratchDir dir;
  for (const auto& [exe, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {TWINE_DUMP_EXE, {"--labels", "-h", "nofile"}}, {TWINE_GEN_EXE, {"-o", "out", "-h"}}}) {
    const test::Run run = run_program(exe, args, dir.path());
    EXPECT_EQ(run.status, 0) << exe;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("usage: ", 0), 0u) << run.out;
  }
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace twine::test
