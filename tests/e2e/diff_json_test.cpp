// twine-diff --json: every document it writes, whatever the end of the run,
// holds to the toolkit's schema and says what the text report says.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "e2e/diff_fixture.h"
#include "support/json_schema.h"

namespace twine::test {
namespace {

using Json = nlohmann::json;

// Steps rise and the names rise within a step, so a file of these four pairs is in merge order.
// The tests change entries by index: 1 is T at step 6, level 2, and 3 is U at step 12.
std::vector<PairSpec> four() {
  return {grid(6, "T", 1), grid(6, "T", 2), grid(12, "T", 1), grid(12, "U", 1)};
}

TEST(DiffJson, EveryEndOfTheRunGivesADocumentOfTheSchema) {
  ScratchDir dir;
  std::vector<PairSpec> b = four();
  b[1] = with_word(b[1], 4, 3);
  b[3].label.aux = 7;
  b.push_back(grid(12, "V", 1));
  write_file(dir / "a.rec", file_of(four()));
  write_file(dir / "b.rec", file_of(b));
  // The pair of step 12 goes ahead of those of step 6, so this input is out of merge order as well
  // as in the other byte order. V is left out, which leaves two differences, the data of T and the
  // label of U, one more than --max 1 shows.
  write_file(dir / "c.be", other_order(file_of({b[2], b[0], b[1], b[3]})));
  // 150 bytes hold the first pair whole (104 bytes) and 46 bytes of the second, so the cut falls
  // inside a label.
  write_file(dir / "cut.rec", file_of(four()).substr(0, 150));
  // Statuses 0 and 1 come with a verdict; 3, 4 and 29 end the run without one. The cut file gives
  // 3 by itself and 1 with --allow-damaged, since pairs 2 to 4 of A then have no partner in B.
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* result;  // null: a JSON null
  } cases[] = {
      {{"a.rec", "a.rec"}, 0, "identical"},
      {{"a.rec", "b.rec"}, 1, "differ"},
      {{"--max", "1", "a.rec", "c.be"}, 1, "differ"},
      {{"a.rec", "none.rec"}, 29, nullptr},
      {{"a.rec", "cut.rec"}, 3, nullptr},
      {{"--allow-damaged", "a.rec", "cut.rec"}, 1, "differ"},
      {{"--name", "X", "a.rec", "b.rec"}, 4, nullptr},
      {{"--name", "X", "--allow-empty", "a.rec", "b.rec"}, 0, "identical"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::Run run = run_diff(args, dir.path());
    SCOPED_TRACE(run.out + run.err);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(schema_problems(run.out), "");
    const Json doc = Json::parse(run.out);
    EXPECT_EQ(doc["exit_status"], c.status);
    if (c.result == nullptr) {
      // A run without a verdict has null totals, not zeros, which keeps it apart from the accepted
      // empty selection of the last case, whose result is "identical".
      EXPECT_TRUE(doc["result"].is_null());
      EXPECT_TRUE(doc["totals"].is_null());
    } else {
      EXPECT_EQ(doc["result"], c.result);
    }
  }
}

TEST(DiffJson, TheDocumentSaysWhatTheReportSays) {
  ScratchDir dir;
  std::vector<PairSpec> b = four();
  b[1] = with_word(b[1], 4, 3);
  b[3].label.aux = 7;
  b.push_back(grid(12, "V", 1));
  write_file(dir / "a.rec", file_of(four()));
  write_file(dir / "b.be", other_order(file_of(b)));
  const test::Run run = run_diff({"--json", "a.rec", "b.be"}, dir.path());
  ASSERT_EQ(run.status, 1) << run.err;
  const Json doc = Json::parse(run.out);
  // b.be is in the other byte order but still in merge order, V coming after U at step 12, so both
  // files can be streamed and no reason for an index is given.
  EXPECT_EQ(doc["compared_by"], "streaming");
  EXPECT_TRUE(doc["index_reason"].is_null());
  EXPECT_EQ(doc["byte_orders_differ"], true);
  EXPECT_EQ(doc["inputs"][1]["byte_order"], "big");
  EXPECT_EQ(doc["inputs"][1]["pairs_read"], 5);
  EXPECT_EQ(doc["inputs"][0]["merge_order"], true);
  const Json& d = doc["differences"];
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0]["what"], "data_differ");
  EXPECT_EQ(d[0]["step"], 6);
  EXPECT_EQ(d[0]["name"], "T");
  EXPECT_EQ(d[0]["level"], 2);
  EXPECT_EQ(d[0]["words_differ"], 1);
  // with_word counts words from 0 and the document from 1, so index 4 is word 5. Pairs count from
  // 1 too, but bytes from 0: pair 2 begins at the length of one pair.
  EXPECT_EQ(d[0]["first_word"], 5);
  EXPECT_EQ(d[0]["a_word"], hex(6025));
  EXPECT_EQ(d[0]["b_word"], "0x00000003");
  EXPECT_EQ(d[0]["a"]["pair"], 2);
  EXPECT_EQ(d[0]["b"]["byte"], kPairBytes);
  EXPECT_EQ(d[1]["what"], "labels_differ");
  EXPECT_EQ(d[1]["b"]["aux"], 7);
  // The words of the two U pairs are equal and only aux differs; the word count is then null, not
  // 0.
  EXPECT_TRUE(d[1]["words_differ"].is_null());
  EXPECT_EQ(d[2]["what"], "only_in_b");
  EXPECT_TRUE(d[2]["a"].is_null());
  EXPECT_EQ(d[2]["b"]["pair"], 5);
  EXPECT_EQ(doc["more_differences"], 0);
  // Compared are the four keys both files hold: T at level 1 of steps 6 and 12 is identical, T at
  // level 2 and U differ. V has no partner, so it counts as only_in_b and not as compared.
  EXPECT_EQ(doc["totals"], Json::parse(R"({"names": 3, "compared": 4, "identical": 2,
      "differing": 2, "only_in_a": 0, "only_in_b": 1})"));
  EXPECT_EQ(doc["names"][2], Json::parse(R"({"name": "V", "compared": 0, "identical": 0,
      "differing": 0, "only_in_a": 0, "only_in_b": 1})"));

  // Out of merge order through a pipe: the words are not known.
  write_file(dir / "c.rec", file_of({b[2], b[0], b[1], b[3], b[4]}));
  // c.rec begins with step 12 and goes back to step 6 at its second pair, which is the order
  // problem expected below. The index shows that the data differ, but finding the word would take
  // a second reading, which a pipe does not allow.
  const test::Run piped =
      run_shell("cat c.rec | " + diff_command() + " --json a.rec -", dir.path());
  ASSERT_EQ(piped.status, 1) << piped.err;
  EXPECT_EQ(schema_problems(piped.out), "");
  const Json by_digest = Json::parse(piped.out);
  EXPECT_EQ(by_digest["compared_by"], "index");
  EXPECT_EQ(by_digest["inputs"][1]["merge_order"], false);
  EXPECT_EQ(by_digest["inputs"][1]["order_problem"]["pair"], 2);
  EXPECT_EQ(by_digest["differences"][0]["what"], "data_differ");
  EXPECT_TRUE(by_digest["differences"][0]["first_word"].is_null());
  EXPECT_EQ(by_digest["differences"][0]["words_unknown"],
            "B (standard input) can be read only once");
}

TEST(DiffJson, FileErrorsAndDamageAreNamedAsInEveryDocument) {
  ScratchDir dir;
  write_file(dir / "a.rec", file_of(four()));
  // One whole pair and the 72 bytes of the next label: the cut falls between a label and its data,
  // so the damage is placed at byte 104, where pair 2 begins, and not at the end of the file.
  write_file(dir / "cut.rec", file_of(four()).substr(0, kPairBytes + 72));
  const Json missing = Json::parse(run_diff({"--json", "a.rec", "none.rec"}, dir.path()).out);
  EXPECT_EQ(missing["inputs"][1]["error"],
            Json::parse(R"({"status": 29, "message":
                "none.rec: cannot open it: No such file or directory; check the name"})"));
  EXPECT_TRUE(missing["inputs"][1]["byte_order"].is_null());
  EXPECT_TRUE(missing["compared_by"].is_null());
  // The readable input has a null here as well: its order is not known, which is not the same as
  // false.
  EXPECT_TRUE(missing["inputs"][0]["merge_order"].is_null());
  const Json damaged = Json::parse(run_diff({"--json", "a.rec", "cut.rec"}, dir.path()).out);
  EXPECT_EQ(damaged["inputs"][1]["damage"],
            Json::parse(R"({"kind": "unexpected_end_of_file", "pair": 2, "byte": 104,
                "what": "the file ends after the label"})"));
  EXPECT_TRUE(damaged["differences"].is_null());
}

}  // namespace
}  // namespace twine::test
