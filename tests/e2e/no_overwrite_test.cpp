// A run never writes over a file it reads: such bindings are refused before
// anything is written, while sharing that harms nothing is allowed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/listing_text.h"

namespace twine::test {
namespace {

const std::string kA = pairs_of(2, 1);
const std::string kB = pairs_of(1, 2);
const std::string kOld = "an older result";
const std::string kOldListing = "earlier run\n";

TEST(NoOverwrite, AFileTheRunWritesThatItAlsoReadsIsRefused) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string link;  // "hard" or "symbolic": h is a link to a
    int status;        // 134 with the JCLPNT -4 banner, or 48 with the report
    std::string out;   // standard output after the echo, when the echo is reached;
                       // "off": the banner went to standard error
    int unit = 0;      // for 48: the unit and file named in the report
    std::string file;
    Files grown = {};  // files that gain this run's listing lines
  };
  const std::string banner = star_banner("JCLPNT", -4);
  const std::string labels = first_label(1, "T", 1, 1) + first_label(1, "T", 1, 2);
  const Case cases[] = {
      {{"a", "b", "./a"}, {}, "", 134, banner, 0, ""},
      {{"a", "b", "h"}, {}, "hard", 134, banner, 0, ""},
      {{"a", "b", "h"}, {}, "symbolic", 134, banner, 0, ""},
      // A listing file that is a data file receives nothing, nor does
      // standard output: the banner goes to standard error.
      {{"a", "b", "c", "./a"}, {}, "", 134, "off", 0, ""},
      {{"a", "b", "c", "./c"}, {}, "", 134, "off", 0, ""},
      {{"output=./b", "a", "b"}, {}, "", 134, "off", 0, ""},
      // Input A left to its default, which is the output or the listing.
      {{"_", "b", "c"}, {{"ZANT1", "c"}}, "", 48, echo_out("(_,b,c)"), 1, "c"},
      {{"_", "b", "c", "lst"}, {{"ZANT1", "lst"}}, "", 48, "", 1, "lst",
       {{"lst", kOldListing + echo_file("(_,b,c,output=lst)")}}},
      {{"_", "b", "c", "zant.1"}, {{"ZANT1", ""}}, "", 48, "", 1, "zant.1",
       {{"zant.1", kOldListing + echo_file("(_,b,c,output=zant.1)")}}},
      // The output left to its default, which is an input.
      {{"a", "b"}, {{"ZANT3", "a"}}, "", 48, echo_out("(a,b)") + labels, 3, "a"},
      {{"a", "zant.3", "_"}, {{"ZANT3", ""}}, "", 48, echo_out("(a,zant.3,_)") + labels, 3,
       "zant.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " " + c.link);
    ScratchDir dir;
    const Files before = {{"a", kA}, {"b", kB}, {"c", kOld}, {"lst", kOldListing},
                          {"zant.1", kOldListing}, {"zant.3", kB}};
    for (const auto& [name, bytes] : before) write_file(dir / name, bytes);
    Files expected = before;
    if (c.link == "hard") std::filesystem::create_hard_link(dir / "a", dir / "h");
    if (c.link == "symbolic") std::filesystem::create_symlink("a", dir / "h");
    if (!c.link.empty()) expected["h"] = kA;
    for (const auto& [name, bytes] : c.grown) expected[name] = bytes;

    const test::Run run = run_twine(c.args, dir.path(), c.env);

    EXPECT_EQ(run.status, c.status);
    if (c.status == 134) {
      EXPECT_EQ(run.err, (c.out == "off" ? banner : "") + kAbortNotice);
    } else {
      EXPECT_EQ(run.err, report(48, "file already in use by another unit", c.unit, dir / c.file));
    }
    EXPECT_EQ(run.out, c.out == "off" ? "" : c.out);
    EXPECT_EQ(folder_files(dir.path()), expected);
  }
}

// Standard output that is a file the run reads gets no line of a refusal:
// the banner goes to standard error, whether standard output is still the
// listing or waits for a listing file named later on the command line.
TEST(NoOverwrite, ARefusalWritesNothingIntoAFileTheRunReads) {
  const std::string banner = star_banner("JCLPNT", -4);
  const struct {
    std::string script;  // run by bash in the scratch folder
    int status;
    std::string out;     // standard output, when it is not a file
    std::string err;
  } cases[] = {
      {"$TWINE a b c >>a", 134, "", banner + kAbortNotice},
      {"$TWINE a b c 1<>a", 134, "", banner + kAbortNotice},
      {"$TWINE b a c >>a", 134, "", banner + kAbortNotice},
      // Refused for another cause while standard output, an input, waits
      // for the listing file.
      {"$TWINE a b ./a lst >>b", 134, "", banner + kAbortNotice},
      {"$TWINE a input=x c lst >>a", 134, "", star_banner("JCLPNT", -5) + kAbortNotice},
      // Standard output that no unit binds still takes the banner.
      {"$TWINE a b ./a lst", 134, banner, kAbortNotice},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ScratchDir dir;
    const Files before = {{"a", kA}, {"b", kB}, {"c", kOld}};
    for (const auto& [name, bytes] : before) write_file(dir / name, bytes);

    const test::Run run = run_shell(c.script, dir.path());

    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(folder_files(dir.path()), before);
  }
}

TEST(NoOverwrite, SharingThatWritesNothingTwiceIsAllowed) {
  struct Case {
    std::string script;  // run by bash in the scratch folder
    std::string out;     // standard output
    Files changed;       // files the run writes, with their bytes afterwards
  };
  const std::string merged = pair(pair_label(1, "T", 1, 1)) + pair(pair_label(2, "T", 1, 1));
  const std::string listing_ab =
      first_label(1, "T", 1, 1) + first_label(1, "T", 1, 2) + counts(2, 1, 2, 0) + kEndBanner;
  const Case cases[] = {
      // One file read as both inputs.
      {"$TWINE a ./a c",
       echo_out("(a,./a,c)") + first_label(1, "T", 1, 1) + first_label(1, "T", 1, 1) +
           counts(2, 2, 2, 0) + kEndBanner,
       {{"c", kA}}},
      // The listing bound twice to one file is one listing.
      {"$TWINE output=lst a b ./lst",
       "",
       {{"lst", kOldListing + echo_file("(output=lst,a,b,output=./lst)") +
                    first_label(1, "T", 1, 1) + first_label(1, "T", 1, 1) + counts(2, 2, 2, 0) +
                    kEndBanner},
        {"b", kA}}},
      {"$TWINE a b /dev/null", echo_out("(a,b,/dev/null)") + listing_ab, {}},
      {"$TWINE a b c /dev/null", "", {{"c", merged}}},
      // The listing and standard error in one file.
      {"$TWINE a b c lst 2>>lst", "",
       {{"c", merged}, {"lst", kOldListing + echo_file("(a,b,c,output=lst)") + listing_ab}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ScratchDir dir;
    Files expected = {{"a", kA}, {"b", kB}, {"c", kOld}, {"lst", kOldListing}, {"zant.1", kA}};
    for (const auto& [name, bytes] : expected) write_file(dir / name, bytes);
    for (const auto& [name, bytes] : c.changed) expected[name] = bytes;

    const test::Run run = run_shell(c.script, dir.path(), {{"ZANT1", ""}});

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(folder_files(dir.path()), expected);
  }
}

// A listing may share its file with the error unit only when both add at
// the end: a unit writing from its own offset would write over the other's
// lines.
TEST(NoOverwrite, TheErrorUnitSharesTheListingFileOnlyWhenItAppends) {
  ScratchDir dir;
  write_file(dir / "a", kA);
  write_file(dir / "b", kB);
  write_file(dir / "c", kOld);

  // Standard error opened over the listing file, not appending: refused.
  test::Run run = run_shell("$TWINE a b c lst 2>lst", dir.path());
  EXPECT_EQ(run.status, 134);
  EXPECT_EQ(run.out, star_banner("JCLPNT", -4));
  EXPECT_EQ(read_file(dir / "lst"), kAbortNotice);
  EXPECT_EQ(read_file(dir / "c"), kOld);

  // The error unit redirected by its variable to the listing file: it would
  // start writing at the file's beginning, so it may not connect there, and
  // the listing keeps every line. A label with a bad packing density makes
  // the run end through the abort, which writes to the error unit.
  Label bad = pair_label(1, "T", 1, 1);
  bad.npack = 99;
  write_file(dir / "a", label_record(bad) + record_words({1}));
  write_file(dir / "lst", kOldListing);
  run = run_twine({"a", "b", "c", "lst"}, dir.path(), {{"ZANT0", "lst"}});
  EXPECT_EQ(run.status, 134);
  EXPECT_EQ(run.err, kAbortNotice);
  EXPECT_EQ(read_file(dir / "lst"), kOldListing + echo_file("(a,b,c,output=lst)") +
                                        " GRID         1  T        1     3     2     1    99\n" +
                                        star_banner("LBLCHK", -1));
}

}  // namespace
}  // namespace twine::test
