// twine-chain's command line read by the long-option parser: every usual
// form of an option, operands anywhere, and each refusal with its message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/chain/chain_args.h"

namespace twine::test {
namespace {

// Runs the parser on `args` (after the program name) as a process's
// arguments; the array is checked afterwards to be as it was given.
std::string parse(const std::vector<std::string>& args, ChainArgs& a) {
  // The first word stands for the program's name, as in a real argv, and counts towards the argc
  // passed below: for "-oOUT", "a", "b" the parser gets 4.
  std::vector<std::string> words = {"twine-chain"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings held by words, so words must not grow after this loop: a
  // reallocation would leave argv dangling.
  for (std::string& w : words) argv.push_back(w.data());
  // This copies the pointers, not the characters, and leaves out the closing null pushed next.
  // Comparing it afterwards shows up a parser that moves operands to the end, as getopt_long does
  // by default: a --output OUT b would come back as --output OUT a b.
  const std::vector<char*> before = argv;
  argv.push_back(nullptr);
  const std::string problem = parse_chain_args(static_cast<int>(words.size()), argv.data(), a);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), argv.begin())) << "argv was reordered";
  return problem;
}

TEST(ChainArgs, EveryFormOfAnOptionAndOperandsAnywhere) {
  struct Case {
    std::vector<std::string> args;
    std::string output, listing;
    std::vector<std::string> inputs;
  } cases[] = {
      {{"-oOUT", "a", "b"}, "OUT", "", {"a", "b"}},
      {{"--output=OUT", "a", "b"}, "OUT", "", {"a", "b"}},
      {{"a", "--output", "OUT", "b"}, "OUT", "", {"a", "b"}},
      {{"a", "b", "--out", "OUT", "--list=L"}, "OUT", "L", {"a", "b"}},
      {{"a", "-lL", "-o", "-", "b"}, "-", "L", {"a", "b"}},
      // An input - is an operand; after -- everything is one.
      {{"-o", "OUT", "-", "b"}, "OUT", "", {"-", "b"}},
      {{"-o", "OUT", "a", "--", "--progress", "-l"}, "OUT", "", {"a", "--progress", "-l"}},
      // A value that looks like an option is still the option's value.
      {{"-o", "--help", "a", "b"}, "--help", "", {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    // A fresh object for each row, so that a value left by one row cannot make the next one pass.
    ChainArgs a;
    EXPECT_EQ(parse(c.args, a), "");
    EXPECT_EQ(a.ask, Ask::run);
    EXPECT_EQ(a.output, c.output);
    EXPECT_EQ(a.listing, c.listing);
    // An empty listing in a row can stand for none given, because the parser refuses an empty name
    // for it (see the refusals below).
    EXPECT_EQ(a.has_listing, !c.listing.empty());
    EXPECT_EQ(a.inputs, c.inputs);
    // The row with --progress after -- gives this check its weight: there the word must land in
    // inputs and leave the flag alone.
    EXPECT_FALSE(a.progress);
    EXPECT_EQ(a.given, c.args);  // the echo shows them as typed
  }
}

TEST(ChainArgs, FlagsAndTheOtherFileOptions) {
  ChainArgs a;
  // --prog and --allow-d are accepted as short forms, while --sync and --summary are written out
  // because --s is ambiguous. The ASSERT ends the test on a refusal, before the fields of a failed
  // parse are read.
  ASSERT_EQ(parse({"--prog", "--allow-d", "--sync", "--summary", "S", "--dropped=D", "-o", "O",
                   "a", "b"},
                  a),
            "");
  EXPECT_TRUE(a.progress);
  EXPECT_TRUE(a.allow_damaged);
  EXPECT_TRUE(a.sync);
  EXPECT_TRUE(a.has_summary);
  EXPECT_EQ(a.summary, "S");
  EXPECT_TRUE(a.has_dropped);
  EXPECT_EQ(a.dropped, "D");
  EXPECT_FALSE(a.has_listing);
}

// Each row is a single argument and is accepted with no output or input named, though a run
// without them is refused.
TEST(ChainArgs, HelpAndVersionOnlyAlone) {
  const struct {
    std::vector<std::string> args;
    Ask ask;
  } alone[] = {{{"--help"}, Ask::help}, {{"-h"}, Ask::help}, {{"--he"}, Ask::help},
               {{"--version"}, Ask::version}, {{"--vers"}, Ask::version}};
  for (const auto& c : alone) {
    ChainArgs a;
    EXPECT_EQ(parse(c.args, a), "") << c.args[0];
    EXPECT_EQ(a.ask, c.ask) << c.args[0];
  }
}

TEST(ChainArgs, RefusalsSayWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    // The whole message is compared. A short form is reported under its full name (--list as
    // --listing), an ambiguous one as typed, with its candidates. For --level 1,2:1 only the part
    // 2:1 is quoted, since 2 is above 1.
    std::string problem;
  } cases[] = {
      {{"-o", "x", "--help", "a", "b"}, "--help stands alone: give it without other arguments"},
      {{"a", "b", "-h"}, "-h stands alone: give it without other arguments"},
      {{"--version", "-o", "x", "a", "b"}, "--version stands alone: give it without other arguments"},
      {{"-o", "", "a", "b"}, "option -o needs a file name"},
      {{"--output=", "a", "b"}, "option --output needs a file name"},
      {{"-o", "x", "-l", "", "a", "b"}, "option -l needs a file name"},
      {{"-o", "x", "--dropped", "", "a", "b"}, "option --dropped needs a file name"},
      {{"-o", "x", "--summary", "", "a", "b"}, "option --summary needs a file name"},
      {{"a", "b", "-o"}, "option -o needs a file name"},
      {{"a", "b", "--list"}, "option --listing needs a file name"},
      {{"-o", "x", "--s", "a", "b"}, "option --s is ambiguous: --summary, --sync, --step"},
      {{"-o", "x", "--l=1", "a", "b"}, "option --l is ambiguous: --listing, --level"},
      {{"-o", "x", "--step", "99999999999", "a", "b"},
       "--step: \"99999999999\" is out of range: a number here is from -2147483648 to "
       "2147483647"},
      {{"-o", "x", "--level", "1,2:1", "a", "b"},
       "--level: \"2:1\" is not a number or a range A:B (A not above B, either end may be left "
       "open)"},
      {{"-o", "x", "--progress=yes", "a", "b"}, "option --progress takes no value"},
      {{"-x", "-o", "out", "a", "b"}, "unknown option -x"},
      {{"-o", "out", "--bogus=1", "a", "b"}, "unknown option --bogus=1"},
      {{"-l", "a", "-o", "out", "-l", "b", "in1", "in2"}, "option -l given twice"},
      {{"--output=a", "-ob", "in1", "in2"}, "option -o given twice"},
      {{"a", "b"}, "no output named (-o OUT)"},
      {{"-o", "out"}, "no input named"},
      {{"-o", "out", "-", "a", "-"}, "standard input (-) named as more than one input"},
      {{"-o", "out", "-l", "-", "a", "b"},
       "-l needs a file; without -l the listing goes to standard output"},
      {{"-o", "out", "--dropped", "-", "a", "b"}, "--dropped needs a file, not standard output"},
  };
  for (const auto& c : cases) {
    ChainArgs a;
    EXPECT_EQ(parse(c.args, a), c.problem) << testing::PrintToString(c.args);
    // ask stays at run even in the rows with --help or --version, so a refused command line is not
    // also recorded as a request for help.
    EXPECT_EQ(a.ask, Ask::run);
  }
}

}  // namespace
}  // namespace twine::test
