// Files of big-endian words: made by twine-gen, merged by twine and read by
// twine-dump under ZANT_ENDIAN, with the label in its 64-bit big-endian form.
#include "tool_run.h"

namespace twine::test {
namespace {

const std::string kInputA =
    "pair 1 @ 0 GRID 6 T 1 2 1 0 1\n"
    "data 4\n"
    "1 2 3 -4\n"
    "pair 2 @ 0 GRID 6 P 1 2 1 0 1\n"
    "data 4\n"
    "5 6 7 8\n"
    "pair 3 @ 0 CHAR 12 NOTE -1 2 1 0 0\n"
    "text 4\n"
    "\"WIND FROM THE NW\"\n";
const std::string kInputB =
    "pair 1 @ 0 GRID 6 U 1 100 1 0 16\n"
    "data 18\n"
    "9 10 11 12 13 14 15 16 17 18 19 20 21 -22 23 24 25 2147483647\n"
    "pair 2 @ 0 GRID 6 T 1 2 1 0 1\n"
    "data 4\n"
    "0 0 0 0\n";

TEST_F(ToolRun, BigEndianFilesMergeAsTheirHostOrderTwinsDo) {
  // The same inputs in both byte orders.
  for (const char* order : {"big", "little"}) {
    for (const auto& [name, text] : {std::pair{"a", kInputA}, std::pair{"b", kInputB}}) {
      const test::Run made = gen({"-o", std::string(name) + "." + order}, text, {{"ZANT_ENDIAN", std::string(order) + ":3"}});
      ASSERT_EQ(made.status, 0) << made.err;
    }
  }
  ASSERT_NE(read_file(dir / "a.big"), read_file(dir / "a.little"));

  const test::Run little = run_twine({"a.little", "b.little", "c.little"}, dir.path());
  const test::Run big = run_twine({"a.big", "b.big", "c.big"}, dir.path(), {{"ZANT_ENDIAN", "big"}});
  ASSERT_EQ(little.status, 0);
  ASSERT_EQ(big.status, 0) << big.err;
  // The listing shows the same labels and counts.
  EXPECT_EQ(big.out.substr(big.out.find('\n')), little.out.substr(little.out.find('\n')));

  // Merged big-endian output read as big-endian is the host-order merge,
  // pair for pair; and it converts back to the host-order file exactly.
  const test::Run dump_big = dump({"c.big"}, {{"ZANT_ENDIAN", "big:1"}});
  const test::Run dump_little = dump({"c.little"});
  ASSERT_EQ(dump_big.status, 0) << dump_big.err;
  EXPECT_EQ(dump_big.out.substr(dump_big.out.find('\n')),
            dump_little.out.substr(dump_little.out.find('\n')));
  const test::Run converted = gen({"-o", "c.converted"}, dump_big.out);
  ASSERT_EQ(converted.status, 0);
  EXPECT_EQ(read_file(dir / "c.converted"), read_file(dir / "c.little"));

  // Without the setting twine-dump reads it in the order its first length
  // field shows, and says so in a comment only.
  const test::Run found = dump({"c.big"});
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, "# file c.big (big-endian)" + dump_little.out.substr(dump_little.out.find('\n')));

  // twine reads as set: a big-endian input unset reads as damaged.
  const test::Run mixed = run_twine({"a.big", "b.little", "c.mixed"}, dir.path());
  ASSERT_EQ(mixed.status, 0) << mixed.err;
  EXPECT_NE(mixed.out.find("WARNING: ERROR OCCURRED DURING READ"), std::string::npos) << mixed.out;
  EXPECT_TRUE(read_file(dir / "c.mixed") == read_file(dir / "b.little"));
}

TEST_F(ToolRun, BigEndianLabelIsEightBigEndian64BitWords) {
  const test::Run made =
      gen({"-o", "f"}, "pair 1 @ 0 SPEC 6 VORT -1 3 1 -7 0\ndata 6\n1 2 3 4 5 6\n", {{"ZANT_ENDIAN", "big"}});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string label = std::string("\0\0\0\x40", 4) +
                            "SPEC    " +
                            std::string("\0\0\0\0\0\0\0\x06", 8) +
                            "VORT    " +
                            std::string("\0\0\0\0\xff\xff\xff\xff", 8) +   // level -1: a zero high half
                            std::string("\0\0\0\0\0\0\0\x03", 8) +
                            std::string("\0\0\0\0\0\0\0\x01", 8) +
                            std::string("\0\0\0\0\xff\xff\xff\xf9", 8) +   // aux -7
                            std::string("\0\0\0\0\0\0\0\0", 8) +
                            std::string("\0\0\0\x40", 4);
  EXPECT_EQ(read_file(dir / "f").substr(0, 72), label);
  EXPECT_EQ(read_file(dir / "f").substr(72), std::string("\0\0\0\x18\0\0\0\x01", 8) +
                                                  std::string("\0\0\0\x02\0\0\0\x03\0\0\0\x04", 12) +
                                                  std::string("\0\0\0\x05\0\0\0\x06\0\0\0\x18", 12));
}

}  // namespace
}  // namespace twine::test
