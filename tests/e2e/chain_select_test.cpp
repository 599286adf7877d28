// twine-chain with a selection (--name, --kind, --level, --step): the
// result of the merge of the files filtered first, one input copied, the
// pairs skipped counted and never kept as dropped, and damage ending an
// input whatever its label.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "support/json_schema.h"
#include "support/scratch.h"

namespace twine::test {
namespace {

test::Run run_chain(const std::vector<std::string>& args, const std::string& cwd) {
  return run_checked(TWINE_CHAIN_EXE, args, cwd);
}

std::string counts_line(int input, int read, int skipped, int merged, int dropped,
                        const std::string& file) {
  return " INPUT" + right(input, 6) + " RECORDS READ =" + right(read, 10) + ", SKIPPED =" +
         right(skipped, 10) + ", MERGED =" + right(merged, 10) + ", DROPPED =" + right(dropped, 10) +
         "  " + file + "\n";
}

std::string first_label_line(std::int32_t step, const std::string& name, std::int32_t level,
                             std::int32_t aux, int input) {
  return " GRID" + right(step, 10) + "  " + name + std::string(4 - name.size(), ' ') +
         right(level, 10) + right(3, 6) + right(2, 6) + right(aux, 6) + right(1, 6) + "  INPUT" +
         right(input, 6) + "\n";
}

std::string p(std::int32_t step, const char* name, std::int32_t aux, std::int32_t level = 1) {
  return pair(pair_label(step, name, level, aux));
}

const std::string kEnd = "0--------  END  TWINE-CH" + std::string(72, '-') + "       0\n";

TEST(ChainSelect, OneInputIsCopiedThroughTheSelectionOrWhole) {
  ScratchDir dir;
  // Step -1 lies below the floor an empty second input would leave: a copy
  // of one input has no such floor.
  const std::string year = p(-1, "T", 1) + p(1, "ST", 1) + p(1, "T", 1) + p(2, "ST", 1, 3);
  write_file(dir / "year.rec", year);
  const test::Run run = run_chain({"-o", "t.rec", "--name", "ST", "year.rec"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(read_file(dir / "t.rec") == p(1, "ST", 1) + p(2, "ST", 1, 3));
  // The first label listed is the first selected.
  EXPECT_EQ(run.out, "0** " + std::string(TWINE_CHAIN_EXE) + "(-o,t.rec,--name,ST,year.rec)\n" +
                         first_label_line(1, "ST", 1, 1, 1) +
                         counts_line(1, 4, 2, 2, 0, "year.rec") +
                         "0INPUTS =     1, RECORDS READ =         4, FOR A MERGED TOTAL OF =         2\n" +
                         kEnd);

  // The summary counts the pairs skipped, per input and in total.
  const test::Run summed =
      run_chain({"-o", "t.rec", "-l", "lst", "--summary", "s.json", "--name", "ST", "year.rec"},
                dir.path());
  ASSERT_EQ(summed.status, 0) << summed.err;
  const auto json = nlohmann::json::parse(read_file(dir / "s.json"));
  EXPECT_EQ(json["inputs"][0]["pairs_read"], 4);
  EXPECT_EQ(json["inputs"][0]["skipped"], 2);
  EXPECT_EQ(json["inputs"][0]["merged"], 2);
  EXPECT_EQ(json["totals"]["skipped"], 2);

  const test::Run whole = run_chain({"-o", "copy.rec", "year.rec"}, dir.path());
  ASSERT_EQ(whole.status, 0) << whole.err;
  EXPECT_TRUE(read_file(dir / "copy.rec") == year);
  EXPECT_EQ(whole.out.find("SKIPPED"), std::string::npos) << whole.out;
}

TEST(ChainSelect, DroppedPairsNeverIncludeSkippedOnes) {
  ScratchDir dir;
  write_file(dir / "in1", p(1, "T", 1) + p(2, "T", 1) + p(3, "T", 1));
  write_file(dir / "in2", p(1, "U", 2) + p(2, "T", 2) + p(3, "U", 2) + p(5, "U", 2));
  struct Case {
    const char* name;
    std::string merged, dropped, count1, count2;
  } cases[] = {
      // in2's step 2 of T repeats in1's: dropped; its U pairs skipped.
      {"T", p(1, "T", 1) + p(2, "T", 1) + p(3, "T", 1), p(2, "T", 2),
       counts_line(1, 3, 0, 3, 0, "in1"), counts_line(2, 4, 3, 0, 1, "in2")},
      {"U", p(1, "U", 2) + p(3, "U", 2) + p(5, "U", 2), "", counts_line(1, 3, 3, 0, 0, "in1"),
       counts_line(2, 4, 1, 3, 0, "in2")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::Run run =
        run_chain({"-o", "out", "--dropped", "gone", "--name", c.name, "in1", "in2"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(read_file(dir / "out") == c.merged);
    EXPECT_TRUE(read_file(dir / "gone") == c.dropped);
    EXPECT_NE(run.out.find(c.count1 + c.count2), std::string::npos) << run.out;
  }
}

TEST(ChainSelect, ADamagedPairNotSelectedStillEndsItsInput) {
  ScratchDir dir;
  // A label that implies a negative data length: damage the reader finds
  // with the label read.
  Label bad = pair_label(2, "U", 1, 1);
  bad.dim1 = -3;
  const std::string damaged = label_record(bad) + record_words({1, 2});
  write_file(dir / "in1", p(1, "T", 1) + damaged + p(3, "T", 1));
  write_file(dir / "in2", p(4, "T", 2));
  const test::Run run =
      run_chain({"--allow-damaged", "-o", "out", "--name", "T", "in1", "in2"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // in1's step 3, after the damage, is never read.
  EXPECT_TRUE(read_file(dir / "out") == p(1, "T", 1) + p(4, "T", 2));
  EXPECT_NE(run.out.find("WARNING: ERROR OCCURRED DURING READ\n         INPUT     1: in1\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find(counts_line(1, 1, 0, 1, 0, "in1")), std::string::npos) << run.out;
}

// Random inputs sharing steps, names and levels, in order or not, with
// repeats: the selection gives the output, first labels and counts of
// twine-chain over the files that hold only the pairs selected.
TEST(ChainSelect, SelectingIsMergingTheFilesFilteredFirst) {
  const char* const names[] = {"T", "U", "P"};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    ScratchDir dir;
    // The filtered files under the same names, in a folder of their own.
    std::filesystem::create_directory(dir / "pre");
    std::vector<std::string> args = {"--allow-damaged", "-o", "out", "--name", "T,P", "--level",
                                     "1:"};
    std::vector<std::string> plain = {"--allow-damaged", "-o", "out"};
    for (int k = 1; k <= 4; ++k) {
      std::vector<Label> labels;
      for (int i = pick(0, 12); i > 0; --i) {
        labels.push_back(pair_label(pick(0, 5), names[pick(0, 2)], pick(0, 2), k));
      }
      if (pick(0, 1) == 0) {
        std::sort(labels.begin(), labels.end(), [](const Label& a, const Label& b) {
          return a.step != b.step ? a.step < b.step : a.name != b.name ? a.name < b.name : a.level < b.level;
        });
      }
      std::string all, kept;
      for (const Label& l : labels) {
        all += pair(l);
        if (l.name != "U" && l.level >= 1) kept += pair(l);
      }
      const std::string name = "in" + std::to_string(k);
      write_file(dir / name, all);
      write_file(dir / ("pre/" + name), kept);
      args.push_back(name);
      plain.push_back(name);
    }
    const test::Run sel = run_chain(args, dir.path());
    const test::Run pre = run_chain(plain, dir / "pre");
    ASSERT_EQ(sel.status, 0) << sel.err;
    ASSERT_EQ(pre.status, 0) << pre.err;
    EXPECT_TRUE(read_file(dir / "out") == read_file(dir / "pre/out"));
    // Line by line after the command line: the first labels alike; the
    // counts with the pairs skipped taken out of those read.
    std::vector<std::string> got, want;
    for (const auto& [text, lines] : {std::pair{sel.out, &got}, std::pair{pre.out, &want}}) {
      for (std::size_t at = text.find('\n') + 1, end; (end = text.find('\n', at)) != std::string::npos;
           at = end + 1) {
        lines->push_back(text.substr(at, end - at));
      }
    }
    ASSERT_EQ(got.size(), want.size()) << sel.out << pre.out;
    for (std::size_t i = 0; i < got.size(); ++i) {
      std::string line = got[i];
      const std::size_t skip_at = line.find(", SKIPPED =");
      if (skip_at != std::string::npos) {
        const int read = std::stoi(line.substr(27, 10));
        const int skipped = std::stoi(line.substr(skip_at + 11, 10));
        const int merged = std::stoi(line.substr(skip_at + 31, 10));
        const int dropped = std::stoi(line.substr(skip_at + 52, 10));
        EXPECT_EQ(read, skipped + merged + dropped) << line;
        line = line.substr(0, 27) + right(read - skipped, 10) + line.substr(skip_at + 21);
      }
      if (line.starts_with("0INPUTS")) continue;  // counts every pair read
      EXPECT_EQ(line, want[i]);
    }
  }
}

// A selection that takes no pair of any input fails the run (status 4) with
// every output as it was and a line per item that met nothing, naming the
// values the inputs hold; --allow-empty accepts the empty result, and an
// item that met nothing beside others that took pairs is only a warning.
TEST(ChainSelect, ASelectionThatTakesNothingFailsUnlessAllowed) {
  const std::string a = p(1, "T", 1) + p(1, "U", 1, 9) + p(2, "T", 1);
  const std::string b = p(1, "PS", 2) + p(3, "T", 2);
  const auto held = [](const std::string& names) {
    return "the inputs hold the names " + names + " (names compare as written, case included)";
  };
  const std::string nothing =
      "twine-chain: nothing selected: the selection took no pair of any input; year.rec and every "
      "other output left as they were; correct the lists, or give --allow-empty to accept an "
      "empty result\n";
  struct Case {
    std::vector<std::string> select;
    int status;
    std::string err;
    std::string out;  // the bytes of year.rec afterwards
  } cases[] = {
      {{"--name", "t"}, 4,
       "twine-chain: --name \"t\" matched no pair of any input: " + held("T, U, PS") + "\n" +
           nothing,
       "old"},
      {{"--name", "t", "--allow-empty"}, 0,
       "twine-chain: warning: --name \"t\" matched no pair of any input: " + held("T, U, PS") +
           "\n",
       ""},
      {{"--name", "T,t"}, 0,
       "twine-chain: warning: --name \"t\" matched no pair of any input: " + held("T, PS, U") +
           "\n",
       p(1, "T", 1) + p(2, "T", 1) + p(3, "T", 2)},
      {{"--name", "T", "--level", "9"}, 4,
       "twine-chain: each list matched some pair, but no pair matched all of them at once\n" +
           nothing,
       "old"},
      {{"--step", "5:", "--kind", "GRID"}, 4,
       "twine-chain: --step \"5:\" matched no pair of any input\n" + nothing, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.select));
    ScratchDir dir;
    write_file(dir / "a.rec", a);
    write_file(dir / "b.rec", b);
    write_file(dir / "year.rec", "old");
    std::vector<std::string> args = {"-o", "year.rec", "-l", "lst", "--summary", "sum.json"};
    args.insert(args.end(), c.select.begin(), c.select.end());
    args.insert(args.end(), {"a.rec", "b.rec"});
    const test::Run run = run_chain(args, dir.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
    EXPECT_TRUE(read_file(dir / "year.rec") == c.out) << read_file(dir / "year.rec").size();
    const std::string listing = read_file(dir / "lst");
    const std::string banner =
        c.status == 0 ? kEnd : "0********  END  TWINE-CH" + std::string(72, '*') + "      -4\n";
    EXPECT_TRUE(listing.ends_with(banner)) << listing;
    EXPECT_NE(listing.find("0INPUTS =     2, RECORDS READ =         5"), std::string::npos) << listing;
    const nlohmann::json sum = nlohmann::json::parse(read_file(dir / "sum.json"), nullptr, false);
    EXPECT_EQ(schema_problems(read_file(dir / "sum.json")), "");
    EXPECT_EQ(sum["exit_status"], c.status);
    EXPECT_EQ(sum["end"], c.status == 0 ? "done" : "nothing_selected");
    EXPECT_EQ(folder_files(dir.path()).size(), 5u);  // no new file left
  }
}

}  // namespace
}  // namespace twine::test
