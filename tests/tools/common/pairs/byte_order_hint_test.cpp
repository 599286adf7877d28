// Files in the other byte order in twine-dump and twine-chain: read in the
// order their first length field shows where ZANT_ENDIAN does not name the
// unit; where it does, the hint, when it is given and what it says, and
// that the setting it names reads the file.
#include <regex>

#include "tools/tool_run.h"
#include "tools/common/pairs/byte_order_hint.h"

namespace twine::test {
namespace {

TEST(ByteOrderHint, OnlyALabelLengthInTheOtherOrderGivesAHint) {
  using Bytes = std::array<unsigned char, 4>;
  const Bytes big64 = {0, 0, 0, 64};
  const Bytes little64 = {64, 0, 0, 0};
  struct Case {
    FirstLength first;
    std::int32_t unit;
    const char* hint;
  } cases[] = {
      {{true, big64, false}, 12, "looks big-endian: ZANT_ENDIAN=big:12 reads it"},
      {{true, little64, true}, 1, "looks little-endian: ZANT_ENDIAN=little:1 reads it"},
      {{true, little64, false}, 12, ""},  // a label length as the unit reads it
      {{true, big64, true}, 12, ""},
      {{true, {0, 0, 0, 65}, false}, 12, ""},  // no label length in either order
      {{true, {0, 0, 0, 8}, false}, 12, ""},
      {{false, big64, false}, 12, ""},  // nothing read
      // The field chose the order: damage is in that order.
      {{true, big64, true, true}, 12, "read big-endian, the order its first length field shows"},
      {{true, little64, false, true}, 1,
       "read little-endian, the order its first length field shows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    EXPECT_EQ(byte_order_hint(c.first, c.unit), c.hint);
  }
}

class ByteOrderHintRun : public ToolRun {
 protected:
  void SetUp() override {
    const std::string text = "pair 1 @ 0 GRID 6 T 1 2 1 0 1\ndata 4\n1 2 3 4\n";
    ASSERT_EQ(gen({"-o", "host.rec"}, text).status, 0);
    ASSERT_EQ(gen({"-o", "big.rec"}, text, {{"ZANT_ENDIAN", "big:3"}}).status, 0);
    // Cut inside the label record.
    write_file(dir / "cut.rec", read_file(dir / "host.rec").substr(0, 50));
    write_file(dir / "bigcut.rec", read_file(dir / "big.rec").substr(0, 50));
  }

  test::Run chain(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {}) {
    return run_checked(TWINE_CHAIN_EXE, args, dir.path(), env);
  }

  // The setting a hint names: "ZANT_ENDIAN=VALUE reads it".
  static std::string suggested(const std::string& text) {
    std::smatch m;
    if (!std::regex_search(text, m, std::regex("ZANT_ENDIAN=([^ ]+) reads it"))) return "";
    return m[1];
  }
};

TEST_F(ByteOrderHintRun, DumpNamesTheSettingThatReadsTheFile) {
  const std::string damage =
      ": pair 1 at byte 0: the file ends inside the label record, or the record cannot be read";
  const std::string big_hint = " (looks big-endian: ZANT_ENDIAN=big:1 reads it)";
  const auto keeps = [](const std::string& file) {
    return "; twine-dump " + file + " | twine-gen -o NEW keeps the pairs before it\n";
  };
  struct Case {
    const char* file;
    const char* endian;  // ZANT_ENDIAN of the first run: each names unit 1
    std::string err;
  } cases[] = {
      {"big.rec", "little:1", "twine-dump: big.rec" + damage + big_hint + keeps("big.rec")},
      {"big.rec", "native", "twine-dump: big.rec" + damage + big_hint + keeps("big.rec")},
      {"host.rec", "big:1", "twine-dump: host.rec" + damage +
                                " (looks little-endian: ZANT_ENDIAN=little:1 reads it)" +
                                keeps("host.rec")},
      {"cut.rec", "", "twine-dump: cut.rec" + damage + keeps("cut.rec")},
      // Read big-endian without a setting: the damage is in that order.
      {"bigcut.rec", "big:3", "twine-dump: bigcut.rec" + damage +
                                  " (read big-endian, the order its first length field shows)" +
                                  keeps("bigcut.rec")},
  };
  const std::string pair = dump({"host.rec"}).out.substr(std::string("# file host.rec").size());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.endian);
    const test::Run first = dump({c.file}, {{"ZANT_ENDIAN", c.endian}});
    EXPECT_EQ(first.status, 3);
    EXPECT_EQ(first.err, c.err);
    const std::string setting = suggested(first.err);
    if (setting.empty()) continue;
    const test::Run again = dump({c.file}, {{"ZANT_ENDIAN", setting}});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "# file " + std::string(c.file) + pair);
  }
}

TEST_F(ByteOrderHintRun, ChainNamesTheSettingAfterTheWarningOfThatInputOnly) {
  const test::Run first = chain({"--allow-damaged", "-o", "out", "host.rec", "cut.rec", "big.rec"},
                                {{"ZANT_ENDIAN", "native:13"}});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_NE(first.out.find("WARNING: ERROR OCCURRED DURING READ\n"
                           "         INPUT     2: cut.rec\n"
                           "WARNING: ERROR OCCURRED DURING READ\n"
                           "         INPUT     3: big.rec"
                           " (looks big-endian: ZANT_ENDIAN=big:13 reads it)\n"),
            std::string::npos)
      << first.out;

  const std::string setting = suggested(first.out);
  ASSERT_EQ(setting, "big:13");
  const test::Run again = chain({"--allow-damaged", "-o", "out", "host.rec", "cut.rec", "big.rec"},
                                {{"ZANT_ENDIAN", setting}});
  ASSERT_EQ(again.status, 0) << again.err;
  // Only the cut input still warns; the big-endian one is read whole, in the
  // order set, which the listing does not mention.
  EXPECT_EQ(again.out.find("INPUT     3: big.rec"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find(" INPUT     3 RECORDS READ =         1,"), std::string::npos)
      << again.out;
}

// Two inputs of pairs taking turns, in the host's order (a.rec, b.rec) and
// swapped (a.be, b.be).
class ByteOrderFoundRun : public ByteOrderHintRun {
 protected:
  void SetUp() override {
    ByteOrderHintRun::SetUp();
    const std::string a =
        "pair 1 @ 0 GRID 6 T 1 2 1 0 1\ndata 4\n1 2 3 4\n"
        "pair 2 @ 0 GRID 8 T 1 2 1 0 1\ndata 4\n5 6 7 -8\n";
    const std::string b =
        "pair 1 @ 0 GRID 7 U 1 1 1 0 1\ndata 2\n9 -10\n"
        "pair 2 @ 0 CHAR 9 NOTE 1 2 1 0 0\ntext 4\n\"CALM WINDS TODAY\"\n";
    for (const auto& [name, text] : {std::pair{"a", a}, std::pair{"b", b}}) {
      ASSERT_EQ(gen({"-o", std::string(name) + ".rec"}, text).status, 0);
      ASSERT_EQ(gen({"-o", std::string(name) + ".be"}, text, {{"ZANT_ENDIAN", "big:3"}}).status, 0);
    }
    ASSERT_NE(read_file(dir / "a.rec"), read_file(dir / "a.be"));
  }
};

TEST_F(ByteOrderFoundRun, ChainReadsEachInputInTheOrderItsFirstLengthShows) {
  ASSERT_EQ(chain({"-o", "host.out", "a.rec", "b.rec"}).status, 0);
  ASSERT_EQ(chain({"-o", "big.out", "a.rec", "b.rec"}, {{"ZANT_ENDIAN", "big:3"}}).status, 0);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;       // standard input
    const char* endian;      // ZANT_ENDIAN
    const char* want;        // the file the output must equal
    std::vector<std::pair<int, std::string>> found;  // inputs listed as read big-endian
  } cases[] = {
      {"one input swapped", {"-o", "out", "a.rec", "b.be"}, "", "", "host.out", {{2, "b.be"}}},
      {"both, one on standard input", {"-o", "out", "a.be", "-"}, read_file(dir / "b.be"), "",
       "host.out", {{1, "a.be"}, {2, "-"}}},
      {"the output set big-endian", {"-o", "out", "a.be", "b.rec"}, "", "big:3", "big.out",
       {{1, "a.be"}}},
      {"the other input named", {"-o", "out", "a.rec", "b.be"}, "", "native:11", "host.out",
       {{2, "b.be"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::Run run = run_checked(TWINE_CHAIN_EXE, c.args, dir.path(),
                                      {{"ZANT_ENDIAN", c.endian}}, As::self, c.input);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(read_file(dir / "out") == read_file(dir / c.want));
    EXPECT_EQ(run.out.find("WARNING"), std::string::npos) << run.out;
    // A line for each input read so, right after its first label.
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = run.out.find(" READ BIG-ENDIAN: ", at)) != std::string::npos; ++at) {
      ++lines;
    }
    EXPECT_EQ(lines, c.found.size()) << run.out;
    for (const auto& [input, file] : c.found) {
      const std::string number = "     " + std::to_string(input);
      EXPECT_NE(run.out.find("  INPUT" + number + "\n         INPUT" + number +
                             " READ BIG-ENDIAN: " + file + "\n"),
                std::string::npos)
          << run.out;
    }
  }

  // Damage in a file read big-endian keeps its warning, which says so.
  const test::Run cut = chain({"--allow-damaged", "-o", "out", "a.rec", "bigcut.rec"});
  ASSERT_EQ(cut.status, 0) << cut.err;
  EXPECT_NE(cut.out.find("WARNING: ERROR OCCURRED DURING READ\n"
                         "         INPUT     2: bigcut.rec"
                         " (read big-endian, the order its first length field shows)\n"),
            std::string::npos)
      << cut.out;
  EXPECT_TRUE(read_file(dir / "out") == read_file(dir / "a.rec"));
}

TEST_F(ByteOrderFoundRun, DumpShowsTheOrderFoundAndGivesTheSamePairs) {
  const test::Run host = dump({"a.rec", "b.rec"});
  ASSERT_EQ(host.status, 0) << host.err;
  const test::Run swapped = dump({"a.be", "b.rec", "b.be"});
  ASSERT_EQ(swapped.status, 0) << swapped.err;
  const std::string b_pairs = dump({"b.rec"}).out.substr(std::string("# file b.rec").size());
  std::string want = host.out;
  want.replace(0, std::string("# file a.rec").size(), "# file a.be (big-endian)");
  want += "# file b.be (big-endian)" + b_pairs;
  EXPECT_EQ(swapped.out, want);

  // Through a pipe the text makes the file in the host's order.
  const std::string pipe = "cat a.be | " + shell_command(TWINE_DUMP_EXE) + " - | " +
                           shell_command(TWINE_GEN_EXE) + " -o back.rec";
  const test::Run piped = run_program("/bin/sh", {"-c", pipe}, dir.path());
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(read_file(dir / "back.rec") == read_file(dir / "a.rec"));

  const test::Run check = dump({"--check", "a.be", "a.rec"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "a.be: 2 pairs in merge order (big-endian)\na.rec: 2 pairs in merge order\n");

  // A unit the setting names reads in the order set; the text does not
  // mention it.
  const test::Run set = dump({"a.be"}, {{"ZANT_ENDIAN", "big"}});
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "# file a.be" + host.out.substr(std::string("# file a.rec").size(),
                                                     host.out.find("# file b.rec") -
                                                         std::string("# file a.rec").size()));
}

}  // namespace
}  // namespace twine::test
