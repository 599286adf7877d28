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

// Starts the built programs with their help and version words and checks exit status, output
// streams and what is left in the working folder. The first three tests loop over the table from
// programs(), so an entry added there is covered by them without further code; the last two name
// their programs and arguments themselves. An empty folder after a run shows that the run created
// nothing, so every run gets a scratch folder of its own.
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
      {"twine-dump", TWINE_DUMP_EXE, {"usage: twine-dump [--labels] [--check] [--summary [--json]] FILE...", "See twine-dump(1)."}},
      {"twine-gen", TWINE_GEN_EXE,
       {"usage: twine-gen [-o FILE] [--compress METHOD[:LEVEL]] [--threads N] [TEXT]",
        "See twine-gen(1)."}},
      {"twine-chain", TWINE_CHAIN_EXE,
       {"usage: twine-chain -o OUT [-l LISTING] [--dropped FILE] [--summary FILE]",
        "                   [--allow-damaged] [--allow-empty] [--sync] [--progress]",
        "                   [--name|--kind|--level|--step LIST]... IN1 [IN2 ...]",
        "Exit status: 0 done; 2 a bad command line; 3 a damaged input (without",
        "See twine-chain(1)."}},
      {"twine-diff", TWINE_DIFF_EXE,
       {"usage: twine-diff [-q] [--json] [--max N] [--allow-damaged] [--allow-empty]",
        "                  [--name|--kind|--level|--step LIST]... A B",
        "Exit status: 0 identical; 1 differ; 2 a bad command line; 3 a damaged file",
        "See twine-diff(1)."}},
      {"twine-split", TWINE_SPLIT_EXE,
       {"usage: twine-split --by name|kind|level|step [-d DIR] [--pattern PATTERN]",
        "See twine-split(1)."}},
  };
  return all;
}

// Every entry of a folder, whatever its type.
std::vector<std::string> entries(const std::string& dir) {
  // The order is whatever the directory iterator gives, which does not matter while callers
  // compare with an empty list; a comparison with several names would need sorting.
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
      const test::Run run = run_checked(p.exe, {word}, dir.path());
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
    const test::Run run = run_checked(p.exe, {"--help"}, dir.path(), {{"ZANT_ENDIAN", "sideways"}, {"ZANT6", "lst"}});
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
      const test::Run run = run_shell("$EXE " + std::string(word) + " >/dev/full", dir.path(),
                                      {{"EXE", shell_command(p.exe)}});
      EXPECT_EQ(run.status, 1) << p.name << " " << word;
      EXPECT_EQ(entries(dir.path()), std::vector<std::string>{}) << p.name;
    }
  }
}

// twine takes its files by position: an argument in the companions' option
// style is refused before any file is opened or made, with one line naming
// it, and status 2. A lone "-" is still a file name.
TEST(Help, TwineRefusesOptionLikeArgumentsTouchingNoFile) {
  const std::vector<std::vector<std::string>> lines = {
      {"-o", "out.rec", "a.rec", "b.rec"},
      {"--help", "a.rec", "b.rec"},
      {"a.rec", "b.rec", "--output=m.rec"},
      {"a.rec", "b.rec", "m.rec", "-l"},
  };
  for (const std::vector<std::string>& args : lines) {
    SCOPED_TRACE(testing::PrintToString(args));
    ScratchDir dir;
    write_file(dir / "a.rec", "A's bytes");
    write_file(dir / "b.rec", "B's bytes");
    const Files before = folder_files(dir.path());
    const test::Run run = run_twine(args, dir.path());
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    std::string arg;
    for (const std::string& a : args) {
      if (a.size() > 1 && a[0] == '-' && arg.empty()) arg = a;
    }
    EXPECT_EQ(run.err, "twine: " + arg +
                           ": twine takes no options, only its files by position (twine A B OUT "
                           "[LISTING]); a file of that name is ./" + arg +
                           "; twine-chain takes options (twine-chain -o OUT IN1 IN2 ...)\n");
    EXPECT_EQ(folder_files(dir.path()), before);
  }
  ScratchDir dir;
  const test::Run dash = run_twine({"-", "b", "c"}, dir.path());
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(folder_files(dir.path()), (Files{{"-", ""}, {"b", ""}, {"c", ""}}));
}

// The tools read their options as the C library's long-option parser does:
// a unique prefix is the option, and --help or --version among other
// arguments is a usage error that says so, with no file touched.
TEST(Help, TheToolsTakeHelpAndVersionOnlyAlone) {
  struct Case {
    std::string exe;
    std::vector<std::string> args;
    int status;
    std::string out_start;  // how standard output starts
    std::string err;
  } cases[] = {
      {TWINE_DUMP_EXE, {"--he"}, 0, "usage: twine-dump ", ""},
      {TWINE_CHAIN_EXE, {"--vers"}, 0, "twine-chain " TWINE_VERSION "\n", ""},
      {TWINE_DUMP_EXE, {"--labels", "-h", "nofile"}, 2, "",
       "twine-dump: -h stands alone: give it without other arguments (try --help)\n"},
      {TWINE_GEN_EXE, {"-o", "out", "--help"}, 2, "",
       "twine-gen: --help stands alone: give it without other arguments (try --help)\n"},
      {TWINE_CHAIN_EXE, {"-o", "x", "--help", "a", "b"}, 2, "",
       "twine-chain: --help stands alone: give it without other arguments (try --help)\n"},
      {TWINE_CHAIN_EXE, {"a", "b", "--ver"}, 2, "",
       "twine-chain: --version stands alone: give it without other arguments (try --help)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ScratchDir dir;
    const test::Run run = run_checked(c.exe, c.args, dir.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out.rfind(c.out_start, 0), 0u) << run.out;
    if (c.out_start.empty()) {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace twine::test
