// ZANT_ENDIAN across the commands: a value for every unit, and a list of
// the units every command accepts (1, 2, 3, 4, 7, 8), are taken by all; the
// units of twine-chain's inputs only by twine-chain, and only those of the
// inputs it has, --inputs-from included; any other unit, like a malformed
// value, ends the run with status 2 before any file is opened or made, with
// one line that names the program, the value and the units it takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "support/scratch.h"

namespace twine::test {
namespace fs = std::filesystem;
namespace {

struct Command {
  const char* name;
  const char* exe;
  std::vector<std::string> args;  // a run that succeeds without the setting
  bool chain;                     // twine-chain with three inputs
};

const std::vector<Command>& commands() {
  static const std::vector<Command> all = {
      {"twine", TWINE_EXE, {"a", "b", "made"}, false},
      {"twine-dump", TWINE_DUMP_EXE, {"a"}, false},
      {"twine-gen", TWINE_GEN_EXE, {"-o", "made", "text"}, false},
      {"twine-split", TWINE_SPLIT_EXE, {"--by", "name", "-d", "out", "a"}, false},
      {"twine-diff", TWINE_DIFF_EXE, {"a", "a"}, false},
      {"twine-chain", TWINE_CHAIN_EXE, {"-o", "made", "a", "b", "c"}, true},
      {"twine-chain", TWINE_CHAIN_EXE, {"-o", "made", "a", "--inputs-from", "list"}, true},
  };
  return all;
}

enum class Taken { by_all, by_chain, by_none };

TEST(EndianUnitsRun, EachCommandTakesItsUnitsAndRefusesAnyOther) {
  const struct {
    const char* value;
    Taken taken;
    const char* says;  // what a refusal says besides the value: "unit N", "malformed"
  } cases[] = {
      {"little", Taken::by_all, ""},
      {"native", Taken::by_all, ""},
      {"little:1,2,3,4,7,8", Taken::by_all, ""},
      {"native:8", Taken::by_all, ""},
      {"little:11", Taken::by_chain, "unit 11"},
      {"little:3,13", Taken::by_chain, "unit 13"},
      {"little:12,1", Taken::by_chain, "unit 12"},
      {"little:0", Taken::by_none, "unit 0"},
      {"little:5", Taken::by_none, "unit 5"},
      {"little:6", Taken::by_none, "unit 6"},
      {"little:1,9", Taken::by_none, "unit 9"},
      {"little:10", Taken::by_none, "unit 10"},
      {"little:14", Taken::by_none, "unit 14"},
      {"big:99", Taken::by_none, "unit 99"},
      {"big:2147483647", Taken::by_none, "unit 2147483647"},
      {"sideways", Taken::by_none, "malformed"},
      {"big:1,x", Taken::by_none, "malformed"},
  };
  for (const Command& command : commands()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(command.name) + " " + testing::PrintToString(command.args) +
                   " ZANT_ENDIAN=" + c.value);
      ScratchDir dir;
      write_file(dir / "a", pair(pair_label(1, "T", 1, 1)));
      write_file(dir / "b", pair(pair_label(2, "T", 1, 2)));
      write_file(dir / "c", pair(pair_label(3, "T", 1, 3)));
      write_file(dir / "list", "b\nc\n");
      write_file(dir / "text", "pair 1 @ 0 GRID 6 T 1 2 1 0 1\ndata 4\n1 2 3 4\n");
      fs::create_directory(dir / "out");
      const Files before = folder_files(dir.path());
      const test::Run run =
          run_checked(command.exe, command.args, dir.path(), {{"ZANT_ENDIAN", c.value}});
      const bool taken = c.taken == Taken::by_all || (c.taken == Taken::by_chain && command.chain);
      if (taken) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        continue;
      }
      EXPECT_EQ(run.status, 2);
      EXPECT_EQ(run.out, "");
      const std::string start = std::string(command.name) + ": ZANT_ENDIAN=" + c.value + ": ";
      EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
      EXPECT_NE(run.err.find(c.says, start.size()), std::string::npos) << run.err;
      if (std::string(c.says) != "malformed") {
        // The units the command does take.
        EXPECT_NE(run.err.find("1, 2, 3, 4, 7 and 8"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("11 to 13") != std::string::npos, command.chain) << run.err;
      }
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_EQ(folder_files(dir.path()), before);
      EXPECT_TRUE(fs::is_empty(dir / "out"));
    }
  }
}

// The inputs' units follow the run's inputs: with one input only unit 11.
TEST(EndianUnitsRun, TwineChainTakesTheUnitsOfTheInputsItHas) {
  ScratchDir dir;
  write_file(dir / "a", pair(pair_label(1, "T", 1, 1)));
  const test::Run one = run_checked(TWINE_CHAIN_EXE, {"-o", "made", "a"}, dir.path(),
                                    {{"ZANT_ENDIAN", "native:11"}});
  EXPECT_EQ(one.status, 0) << one.err;
  const test::Run beyond = run_checked(TWINE_CHAIN_EXE, {"-o", "made2", "a"}, dir.path(),
                                       {{"ZANT_ENDIAN", "native:12"}});
  EXPECT_EQ(beyond.status, 2);
  EXPECT_NE(beyond.err.find("unit 12"), std::string::npos) << beyond.err;
  EXPECT_NE(beyond.err.find("11 for its input"), std::string::npos) << beyond.err;
  EXPECT_FALSE(file_exists(dir / "made2"));
}

}  // namespace
}  // namespace twine::test
