// twine-chain and damaged inputs: by default a read warning ends the run as
// a failure with one line on standard error and the outputs left as they
// were; with --allow-damaged the input ends there and the run gives the
// chain of twine runs. The summary (--summary) tells either end.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "support/json_schema.h"
#include "support/scratch.h"

namespace twine::test {
namespace {

using Json = nlohmann::json;

const std::string kOldOut = "an older result";
const std::string kOldDropped = "older dropped pairs";
const std::string kOldSummary = "an older summary";

// The summary file read back; a discarded value when it is no JSON.
Json summary_of(const std::string& path) {
  return Json::parse(read_file(path), nullptr, /*allow_exceptions=*/false);
}

// Lines of a text.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
    lines.push_back(text.substr(from, at - from));
  }
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

// Every file of the folder but the listing and the summary, which a
// failing run still writes.
Files data_files(const ScratchDir& dir) {
  Files files = folder_files(dir.path());
  files.erase("lst");
  files.erase("sum.json");
  return files;
}

// The bytes that the chain of twine runs leaves in its output, merging the
// files `names` of `dir` in turn.
std::string twine_runs(const ScratchDir& dir, const std::vector<std::string>& names) {
  std::string a = names[0];
  for (std::size_t k = 1; k < names.size(); ++k) {
    const std::string out = "t" + std::to_string(k);
    const test::Run run = run_program(TWINE_EXE, {a, names[k], out}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    a = out;
  }
  return read_file(dir / a);
}

struct Damage {
  const char* what;
  std::string bytes;       // the damaged input, after its good first pair (if any)
  bool good_first;         // whether the input starts with a good pair
  std::string warning;     // the listing's warning lines
  std::string kind;        // the warning's kind in the summary
  std::string words;       // part of what standard error says was wrong
};

TEST(ChainDamage, StrictRunsStopAndAllowDamagedRunsGiveTheTwineRuns) {
  const std::string good = pair(pair_label(1, "P", 1, 2));
  const std::string second = pair(pair_label(2, "P", 1, 2));
  Label huge = pair_label(2, "P", 1, 2);
  huge.dim1 = 600;
  huge.dim2 = 520;  // 624000 data words, more than a buffer holds
  const std::string read_error = "WARNING: ERROR OCCURRED DURING READ\n";
  const Damage cases[] = {
      {"a text file", "this is a text file, not packed records\n", false, read_error,
       "read_error", "no label record can be read"},
      {"a file cut inside a data record", second.substr(0, second.size() - 10), true, read_error,
       "read_error", "its data record cannot be read"},
      {"a file cut after a label", label_record(pair_label(2, "P", 1, 2)), true,
       "WARNING: UNEXPECTED END OF FILE\n", "unexpected_end_of_file",
       "the file ends after the label"},
      {"a pair too large", pair(huge) + pair(pair_label(3, "P", 1, 2)), true,
       "WARNING: SPECIFIED SIZE OF BUFFER ARRAY TOO SMALL\n"
       "         SIZE SPECIFIED:    616660, SIZE REQUIRED:    624016\n",
       "buffer_too_small", "the pair is too large"},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    write_file(dir / "in1", pairs_of(3, 1));
    write_file(dir / "bad", (c.good_first ? good : "") + c.bytes);
    write_file(dir / "in3", pair(pair_label(1, "U", 1, 3)) + pair(pair_label(3, "U", 1, 3)));
    write_file(dir / "out", kOldOut);
    write_file(dir / "drop", kOldDropped);
    write_file(dir / "sum.json", kOldSummary);
    const int pair_no = c.good_first ? 2 : 1;
    const std::size_t byte = c.good_first ? good.size() : 0;
    const std::string where = "twine-chain: bad (input 2): pair " + std::to_string(pair_no) +
                              " at byte " + std::to_string(byte) + ": ";
    const std::vector<std::string> args = {"-o", "out", "--dropped", "drop", "-l", "lst",
                                           "--summary", "sum.json", "in1", "bad", "in3"};

    const Files before = data_files(dir);
    const test::Run strict = run_checked(TWINE_CHAIN_EXE, args, dir.path());
    EXPECT_EQ(strict.status, 3);
    const std::vector<std::string> err = lines_of(strict.err);
    ASSERT_EQ(err.size(), 1u) << strict.err;
    EXPECT_TRUE(err[0].starts_with(where)) << err[0];
    EXPECT_NE(err[0].find(c.words), std::string::npos) << err[0];
    EXPECT_NE(err[0].find("--allow-damaged"), std::string::npos) << err[0];
    // The output and the file of dropped pairs keep their bytes, and no new
    // file is left behind.
    EXPECT_EQ(data_files(dir), before);
    const std::string listing = read_file(dir / "lst");
    EXPECT_TRUE(listing.ends_with(c.warning + "         INPUT     2: bad\n" +
                                  star_banner("TWINE-CH", -3)))
        << listing;
    Json s = summary_of(dir / "sum.json");
    ASSERT_FALSE(s.is_discarded()) << read_file(dir / "sum.json");
    EXPECT_EQ(s["exit_status"], 3);
    EXPECT_EQ(s["end"], "damaged_input");
    EXPECT_EQ(s["inputs"][1]["file"], "bad");
    EXPECT_EQ(schema_problems(read_file(dir / "sum.json")), "");
    Json& w = s["inputs"][1]["damage"];
    ASSERT_TRUE(w.is_object()) << s.dump();
    EXPECT_EQ(w["kind"], c.kind);
    EXPECT_EQ(w["pair"], pair_no);
    EXPECT_EQ(w["byte"], byte);
    EXPECT_NE(w["what"].get<std::string>().find(c.words), std::string::npos);

    std::vector<std::string> allowed = args;
    allowed.insert(allowed.begin(), "--allow-damaged");
    const test::Run allow = run_checked(TWINE_CHAIN_EXE, allowed, dir.path());
    EXPECT_EQ(allow.status, 0) << allow.err;
    EXPECT_TRUE(allow.err.starts_with(where)) << allow.err;
    EXPECT_TRUE(allow.err.ends_with("; that input ends there (--allow-damaged)\n")) << allow.err;
    EXPECT_EQ(lines_of(allow.err).size(), 1u) << allow.err;
    EXPECT_TRUE(read_file(dir / "out") == twine_runs(dir, {"in1", "bad", "in3"}));
    Json done = summary_of(dir / "sum.json");
    ASSERT_FALSE(done.is_discarded());
    EXPECT_EQ(done["exit_status"], 0);
    EXPECT_EQ(done["end"], "done");
    EXPECT_EQ(schema_problems(read_file(dir / "sum.json")), "");
    EXPECT_EQ(done["inputs"][1]["damage"], s["inputs"][1]["damage"]);
    EXPECT_EQ(done["inputs"][1]["pairs_read"], pair_no - 1);
  }
}

// A bad packing density stops the run with or without --allow-damaged, as
// it stops twine; the input is named in the listing and on standard error.
TEST(ChainDamage, ABadPackingDensityNamesItsInput) {
  Label bad = pair_label(2, "T", 1, 2);
  bad.npack = 33;
  const std::string good = pair(pair_label(1, "P", 1, 2));
  for (const bool allow : {false, true}) {
    SCOPED_TRACE(allow ? "--allow-damaged" : "strict");
    ScratchDir dir;
    write_file(dir / "in1", pairs_of(3, 1));
    write_file(dir / "in2", good + label_record(bad) + record_words({1}));
    write_file(dir / "out", kOldOut);
    std::vector<std::string> args = {"-o", "out", "-l", "lst", "--summary", "sum.json", "in1", "in2"};
    if (allow) args.insert(args.begin(), "--allow-damaged");

    const test::Run run = run_checked(TWINE_CHAIN_EXE, args, dir.path());
    EXPECT_EQ(run.status, 134);
    EXPECT_EQ(run.err, "twine-chain: in2 (input 2): pair 2 at byte " + std::to_string(good.size()) +
                           ": its label's packing density 33 lies outside -32..32; repair or "
                           "leave out that input\n" + kAbortNotice);
    EXPECT_EQ(read_file(dir / "out"), kOldOut);
    EXPECT_TRUE(read_file(dir / "lst").ends_with(" GRID         2  T        1     3     2     2    33\n"
                                                 "         INPUT     2: in2\n" +
                                                 star_banner("LBLCHK", -1)))
        << read_file(dir / "lst");
    Json s = summary_of(dir / "sum.json");
    ASSERT_FALSE(s.is_discarded());
    EXPECT_EQ(s["exit_status"], 134);
    EXPECT_EQ(s["end"], "bad_packing_density");
    EXPECT_EQ(schema_problems(read_file(dir / "sum.json")), "");
    EXPECT_EQ(s["inputs"][1]["damage"]["kind"], "bad_packing_density");
    EXPECT_EQ(s["inputs"][1]["damage"]["pair"], 2);
  }
}

// A damage report names where the damaged pair starts, also when pairs that
// the selection passed over stand before it, in an input merged alone, with
// others, or in an early pass of a merge in passes; a bad packing density's
// label is placed the same way.
TEST(ChainDamage, AfterSkippedPairsTheReportNamesTheDamagedPairsByte) {
  const std::string taken = pair(pair_label(1, "T", 1, 2));
  const std::string skipped = pair(pair_label(1, "U", 1, 2));
  Label bad_label = pair_label(2, "T", 1, 2);
  bad_label.npack = 33;
  const std::string at = std::to_string(taken.size() + skipped.size());
  struct Case {
    const char* what;
    std::string tail;
    int status;
  } cases[] = {
      {"garbage", "not a record at all", 3},
      {"a bad packing density", label_record(bad_label) + record_words({1}), 134},
  };
  for (const Case& c : cases) {
    for (const int inputs : {1, 2, 30}) {
      SCOPED_TRACE(std::string(c.what) + ", inputs " + std::to_string(inputs));
      ScratchDir dir;
      std::string list;
      for (int k = 1; k < inputs; ++k) {
        write_file(dir / ("in" + std::to_string(k)), pairs_of(3, k));
        list += "in" + std::to_string(k) + "\n";
      }
      write_file(dir / "bad", taken + skipped + c.tail);
      write_file(dir / "list", list + "bad\n");
      // Thirty inputs under a limit of 24 are merged in passes: the damaged
      // input is read in the second pass, its report replayed in the last.
      // Under the limit the program runs without the checker prefix, which
      // keeps descriptors of its own.
      const std::string chain = inputs == 30 ? "ulimit -n 24 && exec " TWINE_CHAIN_EXE
                                             : "exec " + shell_command(TWINE_CHAIN_EXE);
      const test::Run run = run_shell(
          chain + " -o out -l lst --summary sum.json --name T --inputs-from list", dir.path());
      EXPECT_EQ(run.status, c.status) << run.err;
      const std::string listed = inputs > 1 ? "input " + std::to_string(inputs) + ", " : "";
      EXPECT_EQ(run.err.rfind("twine-chain: bad (" + listed + "list line " +
                                  std::to_string(inputs) + "): pair 3 at byte " + at + ": ",
                              0),
                0u)
          << run.err;
      Json s = summary_of(dir / "sum.json");
      ASSERT_FALSE(s.is_discarded()) << read_file(dir / "sum.json");
      const Json& w = s["inputs"][static_cast<std::size_t>(inputs - 1)]["damage"];
      ASSERT_TRUE(w.is_object()) << s.dump();
      EXPECT_EQ(w["pair"], 3);
      EXPECT_EQ(w["byte"].dump(), at);
    }
  }
}

// The summary of a run that completes: every input's file, byte order and
// counts, the totals, as the listing counts them.
TEST(ChainSummary, TellsEachInputAndTheTotals) {
  ScratchDir dir;
  write_file(dir / "in1", pairs_of(3, 1));
  write_file(dir / "host2", pairs_of(2, 2));  // both pairs duplicates of in1's
  write_file(dir / "in3", pair(pair_label(4, "T", 1, 3)));
  write_file(dir / "empty", "");
  // Input 2 big-endian, read so through its unit.
  ASSERT_EQ(run_program(TWINE_EXE, {"host2", "empty", "in2"}, dir.path(),
                        {{"ZANT_ENDIAN", "big:3"}}).status, 0);

  const test::Run run = run_checked(TWINE_CHAIN_EXE,
                              {"--summary", "sum.json", "-o", "out", "--dropped", "drop", "-l",
                               "lst", "in1", "in2", "in3"},
                              dir.path(), {{"ZANT_ENDIAN", "big:12"}});
  ASSERT_EQ(run.status, 0) << run.err;
  Json s = summary_of(dir / "sum.json");
  ASSERT_FALSE(s.is_discarded()) << read_file(dir / "sum.json");
  EXPECT_EQ(schema_problems(read_file(dir / "sum.json")), "");
  EXPECT_EQ(s["format_version"], 1);
  EXPECT_EQ(s["exit_status"], 0);
  EXPECT_EQ(s["end"], "done");
  EXPECT_EQ(s["output"], "out");
  EXPECT_EQ(s["dropped_file"], "drop");
  struct Expected {
    const char* file;
    const char* order;
    int read, merged, dropped;
  } inputs[] = {{"in1", "little", 3, 3, 0}, {"in2", "big", 2, 0, 2}, {"in3", "little", 1, 1, 0}};
  ASSERT_EQ(s["inputs"].size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    Json& in = s["inputs"][k];
    SCOPED_TRACE(inputs[k].file);
    EXPECT_EQ(in["input"], k + 1);
    EXPECT_EQ(in["file"], inputs[k].file);
    EXPECT_EQ(in["byte_order"], inputs[k].order);
    EXPECT_EQ(in["pairs_read"], inputs[k].read);
    EXPECT_EQ(in["merged"], inputs[k].merged);
    EXPECT_EQ(in["dropped"], inputs[k].dropped);
    EXPECT_EQ(in["damage"], nullptr);
    EXPECT_NE(read_file(dir / "lst").find(" INPUT" + right(static_cast<long long>(k + 1), 6) +
                                          " RECORDS READ =" + right(inputs[k].read, 10) +
                                          ", MERGED =" + right(inputs[k].merged, 10) +
                                          ", DROPPED =" + right(inputs[k].dropped, 10)),
              std::string::npos);
  }
  EXPECT_EQ(s["totals"], Json::parse(R"({"inputs":3,"pairs_read":6,"skipped":0,"merged":4,"dropped":2})"));

  // On standard output, when that carries neither the data nor the listing.
  const test::Run to_stdout =
      run_checked(TWINE_CHAIN_EXE, {"--summary", "-", "-o", "out", "-l", "lst", "in1", "in3"},
                  dir.path());
  ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
  Json piped = Json::parse(to_stdout.out, nullptr, false);
  ASSERT_FALSE(piped.is_discarded()) << to_stdout.out;
  EXPECT_EQ(piped["totals"]["merged"], 4);
}

}  // namespace
}  // namespace twine::test
