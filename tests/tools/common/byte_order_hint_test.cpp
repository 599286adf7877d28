// The hint for a file in the other byte order: when it is given and what it
// says, and that the ZANT_ENDIAN setting it names reads the file in
// twine-dump and twine-chain.
#include <regex>

#include "tools/tool_run.h"
#include "tools/common/byte_order_hint.h"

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
    // Host order, cut inside its label record.
    write_file(dir / "cut.rec", read_file(dir / "host.rec").substr(0, 50));
  }

  test::Run chain(const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env = {}) {
    return run_program(TWINE_CHAIN_EXE, args, dir.path(), env);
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
  struct Case {
    const char* file;
    const char* endian;  // ZANT_ENDIAN of the first run
    std::string err;
  } cases[] = {
      {"big.rec", "", "twine-dump: big.rec" + damage +
                          " (looks big-endian: ZANT_ENDIAN=big:1 reads it)\n"},
      {"host.rec", "big:1", "twine-dump: host.rec" + damage +
                                " (looks little-endian: ZANT_ENDIAN=little:1 reads it)\n"},
      {"cut.rec", "", "twine-dump: cut.rec" + damage + "\n"},
  };
  const std::string pair = dump({"host.rec"}).out.substr(std::string("# file host.rec").size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const test::Run first = dump({c.file}, {{"ZANT_ENDIAN", c.endian}});
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.err, c.err);
    const std::string setting = suggested(first.err);
    if (setting.empty()) continue;
    const test::Run again = dump({c.file}, {{"ZANT_ENDIAN", setting}});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "# file " + std::string(c.file) + pair);
  }
}

TEST_F(ByteOrderHintRun, ChainNamesTheSettingAfterTheWarningOfThatInputOnly) {
  const test::Run first = chain({"--allow-damaged", "-o", "out", "host.rec", "cut.rec", "big.rec"});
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
  // Only the cut input still warns; the big-endian one is read whole.
  EXPECT_EQ(again.out.find("INPUT     3: big.rec"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find(" INPUT     3 RECORDS READ =         1,"), std::string::npos)
      << again.out;
}

}  // namespace
}  // namespace twine::test
