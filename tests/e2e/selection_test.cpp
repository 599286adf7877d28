// The selection options as twine-chain and twine-split take them from the
// command line: a list option given again adds to its list, and a range
// holds both of its ends and nothing beyond them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "support/scratch.h"

namespace twine::test {
namespace fs = std::filesystem;
namespace {

// Names T and P of kind GRID and U of kind SPEC, at steps and levels 99,
// 100, 200 and 201, in merge order: each pair's aux word tells it apart.
std::vector<Label> all_labels() {
  std::vector<Label> labels;
  for (const std::int32_t step : {99, 100, 200, 201}) {
    for (const char* name : {"T", "P", "U"}) {
      for (const std::int32_t level : {99, 100, 200, 201}) {
        Label l = pair_label(step, name, level, step * 1000 + level);
        if (std::string(name) == "U") l.kind = "SPEC";
        labels.push_back(l);
      }
    }
  }
  return labels;
}

using Takes = std::function<bool(const Label&)>;

struct Case {
  const char* what;
  std::vector<std::string> options;
  Takes takes;
};

// The cases, each with the pairs it must take. Every repeated option takes
// values from its first and from its second list, so that a parser that
// refuses the second, or keeps only the first or only the last, fails.
std::vector<Case> cases() {
  return {
      {"--name twice", {"--name", "T", "--name", "P"},
       [](const Label& l) { return l.name == "T" || l.name == "P"; }},
      {"--name=, then a list", {"--name=U", "--name", "P,T"}, [](const Label&) { return true; }},
      {"--kind twice", {"--kind", "SPEC", "--kind", "GRID"}, [](const Label&) { return true; }},
      {"--level twice", {"--level", "99", "--level", "201"},
       [](const Label& l) { return l.level == 99 || l.level == 201; }},
      {"--step twice, a number and a range", {"--step", "100", "--step", "201:"},
       [](const Label& l) { return l.step == 100 || l.step == 201; }},
      {"two keys, each twice", {"--name", "U", "--level", "100", "--name", "T", "--level", "99"},
       [](const Label& l) {
         return (l.name == "U" || l.name == "T") && (l.level == 100 || l.level == 99);
       }},
      {"--level 100:200", {"--level", "100:200"},
       [](const Label& l) { return l.level == 100 || l.level == 200; }},
      {"--level 100:", {"--level", "100:"}, [](const Label& l) { return l.level >= 100; }},
      {"--level :200", {"--level", ":200"}, [](const Label& l) { return l.level <= 200; }},
      {"--level 200:200", {"--level", "200:200"}, [](const Label& l) { return l.level == 200; }},
      {"--step 100:200", {"--step", "100:200"},
       [](const Label& l) { return l.step == 100 || l.step == 200; }},
      {"--step 100:200 --level 100:200", {"--step", "100:200", "--level", "100:200"},
       [](const Label& l) {
         return (l.step == 100 || l.step == 200) && (l.level == 100 || l.level == 200);
       }},
  };
}

class SelectOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bytes;
    for (const Label& l : all_labels()) bytes += pair(l);
    write_file(dir / "in", bytes);
  }
  ScratchDir dir;
};

TEST_F(SelectOptions, TwineChainTakesEveryListItemAndBothEndsOfARange) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-o", "out", "-l", "lst"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("in");
    const test::Run run = run_checked(TWINE_CHAIN_EXE, args, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::string want;
    int taken = 0;
    for (const Label& l : all_labels()) {
      if (!c.takes(l)) continue;
      want += pair(l);
      ++taken;
    }
    ASSERT_GT(taken, 0);
    EXPECT_TRUE(read_file(dir / "out") == want)
        << read_file(dir / "out").size() << " bytes, want " << want.size();
    // The counts: every pair read, those not taken skipped.
    const int all = static_cast<int>(all_labels().size());
    EXPECT_NE(read_file(dir / "lst").find(" RECORDS READ =" + right(all, 10) + ", SKIPPED =" +
                                          right(all - taken, 10) + ", MERGED =" +
                                          right(taken, 10)),
              std::string::npos)
        << read_file(dir / "lst");
  }
}

TEST_F(SelectOptions, TwineSplitTakesEveryListItemAndBothEndsOfARange) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    std::vector<std::string> args = {"--by", "level", "-d", "out", "-l", "lst"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back("in");
    const test::Run run = run_checked(TWINE_SPLIT_EXE, args, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    Files want;
    for (const Label& l : all_labels()) {
      if (c.takes(l)) want["level_" + std::to_string(l.level) + ".rec"] += pair(l);
    }
    EXPECT_EQ(folder_files(dir / "out"), want);
  }
}

}  // namespace
}  // namespace twine::test
