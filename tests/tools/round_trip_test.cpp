// Dumped files come back byte for byte from their text, and the text has
// the form the manual page gives.
#include <climits>

#include "tool_run.h"

namespace twine::test {
namespace {

// Checks that a file turned into text and back keeps its bytes, and pins the exact text and
// messages of the two programs. Most tests build record files in memory with pair and text_pair,
// put them in the scratch folder, run the dump or generator program there and compare whole
// strings. The dump's output serves directly as the generator's standard input, so the two must
// agree on one text form. Expected offsets and word counts follow from the label dimensions and
// density, so changing a label means working them out again.
TEST_F(ToolRun, EveryKindDensityAndSignComesBackByteForByte) {
  const std::vector<Label> labels = {
      {"GRID", -1, "TEMP", -10, 4, 3, -7, 0},
      {"GRID", 0, "TEMP", 0, 4, 3, INT_MIN, 1},
      {"GRID", INT_MAX, "TEMP", INT_MIN, 4, 3, INT_MAX, -1},
      {"SPEC", 1, "VORT", 2, 100, 1, 0, 2},
      {"SPEC", 1, "VORT", 3, 100, 1, 0, 16},
      {"FOUR", 2, "DIV", 1, 10, 10, 0, 1},
      {"ZONL", 3, "U", 5, 7, 1, 0, 11},
      {"ZONL", 3, "U", 6, 10, 10, 0, -4},
      {"ZONL", 3, "U", 7, 33, 3, 0, 32},
      {"GRID", 4, "EMPT", 0, 0, 0, 0, 0},      // an empty data record
      {"GRID", 4, "HEAD", 0, 0, 0, 0, 4},      // header words only
      {"GRID", 4, "NEG", 0, -5, 1, 0, 4},      // negative dimension, yet a length
      {"CHAR", 5, "NOTE", 0, 10, 1, 0, 0},     // numbered words: unprintable text
      {"LABL", 5, "INFO", 0, 3, 7, 0, 1},
      {" AB", 6, "\"\\\x01\xff", 0, 2, 1, 0, 1},  // text fields that must be quoted
      {"\x7f\t\n ", 6, "    ", 0, 2, 1, 0, 1},
  };
  std::string file;
  for (const Label& l : labels) file += pair(l);
  // The explicit length keeps the zero byte inside the text and cuts the literal at 32 bytes, so
  // it ends at "text". That fills the data record exactly: 4 by 1 at density 1 gives 8 words of 4
  // bytes.
  file += text_pair({"CHAR", 7, "TEXT", 0, 4, 1, 0, 1},
                    std::string("He said \"a\\b\"\x00\x1f\x7f\x80\xff and more text to fill", 32));
  EXPECT_EQ(regenerate("f", file), file);

  // The text of the regenerated file is the text it was made from.
  EXPECT_EQ(dump({"f.gen"}).out, "# file f.gen\n" + dump({"f"}).out.substr(std::string("# file f\n").size()));
}

TEST_F(ToolRun, DumpShowsLabelsDataAndTextInTheirDocumentedForm) {
  // The smallest 32-bit integer is written as a subtraction because 2147483648 does not fit an int
  // before the minus sign is applied.
  const std::string file = pair({"GRID", 6, "T", 1, 7, 1, 0, 1}) +
                           text_pair({"CHAR", 12, "U", 1, 2, 1, 0, 0}, "say \"hi\"\\\x01\xfe!abcd") +
                           pair({"GRID", -1, "\"X", -2147483647 - 1, 0, 0, 100000, 0});
  write_file(dir / "f", file);
  const test::Run run = dump({"f"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Offsets add up record by record. The first pair has 14 data words, 56 bytes plus two 4-byte
  // length fields, or 64, and its label record takes 72, so the second starts at 136. That one
  // holds 16 bytes of text, 24 with its length fields, and 136 + 72 + 24 = 232. The two-character
  // name "X is padded with blanks to four and quoted because it contains a quote.
  EXPECT_EQ(run.out,
            "# file f\n"
            "pair      1 @          0  GRID         6  T            1     7     1     0     1\n"
            "data 14\n"
            "        6011        6012        6013        6014        6015        6016\n"
            "        6017        6018        6019        6020        6021        6022\n"
            "        6023        6024\n"
            "pair      2 @        136  CHAR        12  U            1     2     1     0     0\n"
            "text 4\n"
            "\"say \\\"hi\\\"\\\\\\x01\\xfe!abcd\"\n"
            "pair      3 @        232  GRID        -1  \"\\\"X  \" -2147483648     0     0 100000     0\n"
            "data 0\n");
}

TEST_F(ToolRun, LabelColumnsAreThoseOfTheMergeListing) {
  const Label l{"SPEC", -123, "VORT", 45, 100, 1, -9, 16};
  write_file(dir / "a", pair(l));
  write_file(dir / "b", "");
  const test::Run merge = run_twine({"a", "b", "c"}, dir.path());
  // Fatal on failure, since the expected label is cut out of this output.
  ASSERT_EQ(merge.status, 0);
  // Skips the first line of the merge's output; the line after it is the label as the merge lists
  // it, and the dump must repeat it character for character after the pair number and offset.
  const std::string listed = merge.out.substr(merge.out.find('\n') + 1);
  const std::string first_label = listed.substr(0, listed.find('\n'));

  const test::Run run = dump({"--labels", "a"});
  EXPECT_EQ(run.out, "# file a\npair      1 @          0 " + first_label + "\n");
}

TEST_F(ToolRun, HandWrittenTextMakesTheFixtureItDescribes) {
  // Short quoted names, free spacing, comments, and pair numbers and
  // offsets that nobody kept up to date.
  const std::string text =
      "# two pairs by hand\n"
      "pair 1 @ 0 GRID 6 \"T\" 1 3 2 0 1\n"
      "data 12\n"
      "6011 6012 6013\n"
      "   6014 6015 6016 6017 6018 6019 6020 6021 6022\n"
      "\n"
      "pair 1 @ 0 \"CHAR\" 7 \"U\" 2 1 1 -3 0\n"
      "  # a comment between the lines of a pair\n"
      "text 2\n"
      "\"WIND\"\n"
      "\"\\x00\\x01zz\"   \n";
  const test::Run run = gen({"-o", "f"}, text);
  EXPECT_EQ(run.status, 0) << run.err;
  // Both pairs say "pair 1 @ 0", yet they come out one after the other, so those two numbers do
  // not place anything. The two quoted strings join into one 8-byte text, the "text 2" announced;
  // the length 8 is given here because the text contains a zero byte.
  EXPECT_EQ(read_file(dir / "f"), pair({"GRID", 6, "T", 1, 3, 2, 0, 1}) +
                                      text_pair({"CHAR", 7, "U", 2, 1, 1, -3, 0},
                                                std::string("WIND\x00\x01zz", 8)));
}

TEST_F(ToolRun, SeveralFilesDumpedTogetherMakeOneFileOfAllTheirPairs) {
  const std::string a = pair({"GRID", 1, "A", 1, 2, 2, 0, 1});
  const std::string b = pair({"GRID", 2, "B", 1, 3, 1, 0, 1}) + pair({"GRID", 3, "B", 1, 1, 1, 0, 0});
  write_file(dir / "a", a);
  write_file(dir / "b", b);
  const test::Run d = dump({"a", "b"});
  ASSERT_EQ(d.status, 0);
  // Without -o the file goes to standard output.
  const test::Run g = gen({}, d.out);
  EXPECT_EQ(g.status, 0) << g.err;
  // File order and pair order must both survive, and standard output must carry the records alone,
  // with no message mixed in.
  EXPECT_EQ(g.out, a + b);
}

TEST_F(ToolRun, LabelsOptionPrintsOneLineAPairAndHelpPrintsUsage) {
  write_file(dir / "f", pair({"GRID", 1, "A", 1, 2, 2, 0, 1}) + pair({"GRID", 1, "A", 2, 2, 2, 0, 1}));
  const test::Run run = dump({"--labels", "f"});
  EXPECT_EQ(run.status, 0);
  // The second offset is 112: 72 bytes of label record, then 8 data words (2 by 2 at density 1) in
  // 32 bytes plus 8 for the length fields.
  EXPECT_EQ(run.out,
            "# file f\n"
            "pair      1 @          0  GRID         1  A            1     2     2     0     1\n"
            "pair      2 @        112  GRID         1  A            2     2     2     0     1\n");
  for (const char* exe : {TWINE_DUMP_EXE, TWINE_GEN_EXE}) {
    const test::Run help = run_checked(exe, {"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(help.out.rfind("usage: ", 0), 0u) << help.out;
  }
}

TEST_F(ToolRun, BadCommandLinesAndMissingFilesAreReported) {
  // Files such as t1 do not exist here, yet those cases expect status 2 and not 29: the command
  // line is judged before any file is opened. "--out" is accepted as short for --output, and the
  // message gives the full name.
  struct Case {
    const char* exe;
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {TWINE_DUMP_EXE, {}, 2, "twine-dump: no file named (try --help)\n"},
      {TWINE_DUMP_EXE, {"--lables", "f"}, 2, "twine-dump: unknown option --lables (try --help)\n"},
      {TWINE_DUMP_EXE, {"f", "--check=yes"}, 2,
       "twine-dump: option --check takes no value (try --help)\n"},
      {TWINE_DUMP_EXE, {"nofile"}, 29,
       "twine-dump: nofile: cannot open it: No such file or directory; check the name\n"},
      {TWINE_GEN_EXE, {"-o"}, 2, "twine-gen: option -o needs a file name (try --help)\n"},
      {TWINE_GEN_EXE, {"t1", "-o", ""}, 2, "twine-gen: option -o needs a file name (try --help)\n"},
      {TWINE_GEN_EXE, {"--output=", "t1"}, 2,
       "twine-gen: option --output needs a file name (try --help)\n"},
      {TWINE_GEN_EXE, {"-o", "f", "--out", "g"}, 2,
       "twine-gen: option --output given twice (try --help)\n"},
      {TWINE_GEN_EXE, {"-x"}, 2, "twine-gen: unknown option -x (try --help)\n"},
      {TWINE_GEN_EXE, {"-o", "f", "t1", "t2"}, 2, "twine-gen: more than one text to read (try --help)\n"},
      {TWINE_GEN_EXE, {"-o", "f", "notext"}, 29,
       "twine-gen: notext: cannot open it: No such file or directory; check the name\n"},
  };
  for (const Case& c : cases) {
    const test::Run run = run_checked(c.exe, c.args, dir.path());
    // The expected message is printed on a mismatch to show which case failed.
    EXPECT_EQ(run.status, c.status) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  // Several cases name f as the output, the last of them failing only when its text cannot be
  // opened; none may leave the file behind.
  EXPECT_FALSE(file_exists(dir / "f"));
}

}  // namespace
}  // namespace twine::test
