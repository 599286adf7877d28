// Bad text: the line number and what was expected there, and no output
// file touched or left behind; an output that is the text itself refused.
#include <filesystem>

#include "tools/tool_run.h"

namespace twine::test {
namespace {

TEST_F(ToolRun, BadTextNamesTheLineAndWhatWasExpected) {
  const std::string label = "pair 1 @ 0 GRID 1 T 1 3 1 0 1\n";   // 6 data words
  const std::string data = "data 6\n1 2 3 4 5 6\n";
  struct Case {
    std::string text;
    std::string message;   // after "twine-gen: standard input:"
  } cases[] = {
      {"hello\n", "1: expected a pair line: pair NUMBER @ OFFSET KIND STEP NAME LEVEL DIM1 DIM2 AUX NPACK"},
      {label + data + "pair x\n",
       "4: expected the pair number (an integer from 1 to 9223372036854775807)"},
      {"pair 1 0 GRID 1 T 1 3 1 0 1\n", "1: expected '@'"},
      {"pair 1 @ 0 GRIDS 1 T 1 3 1 0 1\n",
       "1: expected the kind (up to four characters, or a quoted string of up to four bytes)"},
      {"pair 1 @ 0 GRID 1 \"NAMES\" 1 3 1 0 1\n",
       "1: expected the name (up to four characters, or a quoted string of up to four bytes)"},
      {"pair 1 @ 0 GRID 1 \"T\\q\" 1 3 1 0 1\n",
       "1: expected the name as a quoted string (escapes are \\\", \\\\ and \\xHH)"},
      {"pair 1 @ 0 GRID 2147483648 T 1 3 1 0 1\n",
       "1: expected the step (an integer from -2147483648 to 2147483647)"},
      {"pair 1 @ 0 GRID 1 T 1 3 1 0\n",
       "1: expected the packing density (an integer from -2147483648 to 2147483647)"},
      {"pair 1 @ 0 GRID 1 T 1 3 1 0 1 9\n", "1: expected the end of the line after the packing density"},
      {"pair 1 @ 0 GRID 1 T 1 3 1 0 40\n", "1: expected a packing density within -32..32"},
      {"pair 1 @ 0 GRID 1 T 1 -3 1 0 1\n",
       "1: expected a label that implies a data record of 0 words or more"},
      {label + "data 5\n", "2: expected 'data 6' (the number of data words the label implies)"},
      {label + "text 6\n", "2: expected 'data 6' (the number of data words the label implies)"},
      {"pair 1 @ 0 CHAR 1 T 1 1 1 0 1\ndata 2\n",
       "2: expected 'text 2' (the number of data words the label implies)"},
      {label + "data 6\n1 2 3\n4 5 6 7\n", "4: expected no more than the 6 data words announced"},
      {label + "data 6\n1 2 x\n",
       "3: expected a data word (an integer from -2147483648 to 2147483647)"},
      {label + "data 6\n1 2 3\n# more to come\n",
       "4: expected 3 more data words of the last pair, found the end of the text"},
      {label, "1: expected the data line of the last pair, found the end of the text"},
      {"pair 1 @ 0 CHAR 1 T 1 1 1 0 1\ntext 2\n\"abcdefghi\"\n",
       "3: expected no more than the 2 words (8 bytes) of text announced"},
      {"pair 1 @ 0 CHAR 1 T 1 1 1 0 1\ntext 2\n\"abc\n",
       "3: expected text as a quoted string (no closing quote)"},
      {"pair 1 @ 0 CHAR 1 T 1 1 1 0 1\ntext 2\n\"abc\"\n",
       "3: expected 5 more bytes of text of the last pair, found the end of the text"},
      {"pair 1 @ 0 CHAR 1 T 1 1 1 0 1\ntext 2\n\"a\tb\"\n",
       "3: expected text as a quoted string (a byte that is not printable must be written \\xHH)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(dir / "out", "old contents");
    const test::Run run = gen({"-o", "out"}, c.text);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "twine-gen: standard input:" + c.message +
                           "; correct the text; no file was written\n");
    EXPECT_EQ(read_file(dir / "out"), "old contents");
  }
  // Nothing half written is left beside the output.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);
}

TEST_F(ToolRun, BadTextOnStandardOutputWritesNothing) {
  const test::Run run = gen({}, "pair 1 @ 0 GRID 1 T 1 3 1 0 1\ndata 6\n1 2 3\n");
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "");
  write_file(dir / "t.txt", "pair 1 @ 0 GRID 1 T 1 3 1 0 1\n");
  EXPECT_EQ(gen({"t.txt"}, "").err,
            "twine-gen: t.txt:1: expected the data line of the last pair, found the end of the "
            "text; correct the text; no file was written\n");
}

// The output may not be the file the text is read from, under any name:
// the finished file would take its place. Refused before anything is
// written, both files as they were and nothing left beside them.
TEST_F(ToolRun, AnOutputThatIsTheTextItselfIsRefused) {
  const std::string text = "pair 1 @ 0 GRID 1 T 1 1 1 0 1\ndata 2\n7 8\n";
  const std::string gen_exe = shell_command(TWINE_GEN_EXE);
  struct Case {
    std::string what;
    std::string command;  // run by bash in the scratch folder
    std::string output;   // as named in the message
    std::string source;   // "the text t.txt", or "standard input"
  } cases[] = {
      {"the same name", gen_exe + " -o t.txt t.txt", "t.txt", "the text t.txt"},
      {"another path", gen_exe + " -o ./t.txt t.txt", "./t.txt", "the text t.txt"},
      {"a hard link", gen_exe + " -o hard t.txt", "hard", "the text t.txt"},
      {"a symbolic link", gen_exe + " -o soft t.txt", "soft", "the text t.txt"},
      {"standard input", gen_exe + " -o t.txt <t.txt", "t.txt", "standard input"},
      {"standard input, a link", gen_exe + " -o soft - <hard", "soft", "standard input"},
  };
  write_file(dir / "t.txt", text);
  std::filesystem::create_hard_link(dir / "t.txt", dir / "hard");
  std::filesystem::create_symlink("t.txt", dir / "soft");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::Run run = run_program("bash", {"-c", c.command}, dir.path());
    EXPECT_EQ(run.status, 48);
    EXPECT_EQ(run.err, "twine-gen: " + c.output + ": will not write it: it is the same file as " +
                           c.source + "; name another file with -o\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_file(dir / "t.txt"), text);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "soft"));
    EXPECT_EQ(std::filesystem::hard_link_count(dir / "t.txt"), 2u);
  }
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 3u);
  // Another file is written as ever.
  EXPECT_EQ(gen({"-o", "out", "t.txt"}, "").status, 0);
  EXPECT_EQ(read_file(dir / "out"), label_record(Label{"GRID", 1, "T", 1, 1, 1, 0, 1}) +
                                        record_words({7, 8}));
}

// A pipe or a device named with -o is written in place, never replaced by
// a regular file, and only once the whole text has proved good.
TEST_F(ToolRun, APipeOutputIsWrittenInPlaceOnlyAfterGoodText) {
  const std::string gen_exe = shell_command(TWINE_GEN_EXE);
  const std::string good = "pair 1 @ 0 GRID 1 T 1 1 1 0 1\ndata 2\n7 8\n";
  write_file(dir / "good.txt", good);
  write_file(dir / "bad.txt", good + "pair 2\n");
  // The reader of the pipe gives up after a few seconds, so that a run that
  // never opens the pipe cannot hang the test.
  const test::Run run = run_program(
      "bash",
      {"-c", "mkfifo p; (timeout 5 cat p > got; echo read $? > read.status) & reader=$!\n" +
                 gen_exe + " -o p bad.txt; echo bad $?; " + gen_exe +
                 " -o p good.txt; echo good $?; wait $reader; cat read.status; "
                 "test -p p && echo still a pipe"},
      dir.path());
  EXPECT_EQ(run.out, "bad 3\ngood 0\nread 0\nstill a pipe\n") << run.err;
  EXPECT_EQ(read_file(dir / "got"), label_record(Label{"GRID", 1, "T", 1, 1, 1, 0, 1}) +
                                        record_words({7, 8}));
}

}  // namespace
}  // namespace twine::test
