// twine-split as a user runs it: one file per value of each key, byte for
// byte the pairs of that value in the order read; the names it refuses and
// the runs that fail, each leaving every file as it was; many values under
// a low open-file limit; selection, standard input and the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "support/scratch.h"

namespace twine::test {
namespace fs = std::filesystem;
namespace {

// The tests run this program on small inputs built from Label lists, most through split(), and
// through the shell where a limit or a redirection is needed. They then compare whole folders,
// names and bytes, with what expected_files() works out from the same labels. The path also stands
// in the expected listings, since the program echoes its own command line there.
const std::string kSplit = TWINE_SPLIT_EXE;

// Fields not set here keep the defaults of Label. The name is taken as it comes, so the refusal
// tests can pass "..", an empty string or a string holding a NUL.
Label make_label(const std::string& kind, std::int32_t step, const std::string& name,
                 std::int32_t level) {
  Label l;
  l.kind = kind;
  l.step = step;
  l.name = name;
  l.level = level;
  l.dim1 = 3;
  l.dim2 = 2;
  // Step 1 at level -3 gives 97, and step 2 at level 1 gives 201.
  l.aux = step * 100 + level;  // tells the pairs apart
  return l;
}

// Two inputs with names, kinds, levels and steps that repeat across them.
const std::vector<Label> kIn1 = {
    make_label("GRID", 1, "T", 1),  make_label("GRID", 1, "T", -3), make_label("SPEC", 1, "U", 1),
    make_label("GRID", 2, "T", 1),  make_label("SPEC", 2, "PS", 0),
};
// The names T, U and PS occur in both inputs, so a file must go on growing when the second input
// begins. Over both lists level 1 has four pairs, level -3 two and level 0 two, and the listing
// test relies on these numbers.
const std::vector<Label> kIn2 = {
    make_label("SPEC", 2, "U", -3), make_label("GRID", 3, "T", 1), make_label("GRID", 3, "PS", 0),
};

// The pairs follow one another with nothing between them, so the bytes of two lists joined equal
// the bytes of the joined list. Tests rely on this when they append further pairs to an input.
std::string pairs(const std::vector<Label>& labels) {
  std::string bytes;
  for (const Label& l : labels) bytes += pair(l);
  return bytes;
}

class Split : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "in1", pairs(kIn1));
    write_file(dir / "in2", pairs(kIn2));
    // The folder must exist before the run: a folder that is not there is refused, as one of the
    // cases below checks.
    fs::create_directory(dir / "out");
  }

  test::Run split(const std::vector<std::string>& args, const std::string& input = "",
            const std::map<std::string, std::string>& env = {}) {
    return run_checked(kSplit, args, dir.path(), env, As::self, input);
  }

  ScratchDir dir;
};

// What each file must hold: the pairs of each value in input order.
Files expected_files(const std::string& key, const std::vector<Label>& labels) {
  Files files;
  for (const Label& l : labels) {
    std::string file;
    // A name or a kind is the whole stem of its file, while a level or a step gets a prefix: level
    // -3 goes to level_-3.rec.
    if (key == "name") file = l.name + ".rec";
    if (key == "kind") file = l.kind + ".rec";
    if (key == "level") file = "level_" + std::to_string(l.level) + ".rec";
    if (key == "step") file = "step_" + std::to_string(l.step) + ".rec";
    // The first pair of a value creates its entry and later ones append, so the order of the
    // labels is the order of the bytes. Callers must pass labels in the order in which the run
    // reads its inputs.
    files[file] += pair(l);
  }
  return files;
}

TEST_F(Split, EachKeyGivesTheValuesPairsInTheOrderRead) {
  std::vector<Label> all = kIn1;
  all.insert(all.end(), kIn2.begin(), kIn2.end());
  for (const std::string key : {"name", "kind", "level", "step"}) {
    SCOPED_TRACE(key);
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    const test::Run r = split({"--by", key, "-d", "out", "in1", "in2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Exactly these files: no new file left under a hidden name.
    EXPECT_EQ(folder_files(dir / "out"), expected_files(key, all));
  }
  // The dump of a file is the input's dump, filtered, with the pairs
  // numbered afresh.
  const test::Run t = run_checked(TWINE_DUMP_EXE, {"--labels", "out/step_2.rec"}, dir.path());
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.out.find("pair      3 @"), std::string::npos) << t.out;
}

TEST_F(Split, ListsTheCountsOfEachInputAndFile) {
  const test::Run r = split({"--by", "level", "-d", "out/", "in1", "in2"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Both numbers are set to the right of their columns, 12 wide for the level and 10 for the
  // count.
  const auto file_line = [](int level, int pairs, const std::string& file) {
    return " LEVEL" + right(level, 12) + " RECORDS =" + right(pairs, 10) + "  " + file + "\n";
  };
  // The files are listed in the order their values were first met (1, -3, 0), not sorted, and 4 +
  // 2 + 2 gives the total of 8. The folder given as out/ does not lead to a double slash in the
  // file names.
  EXPECT_EQ(r.out,
            "0** " + kSplit + "(--by,level,-d,out/,in1,in2)\n" +
                " INPUT     1 RECORDS READ =         5, TAKEN =         5  in1\n" +
                " INPUT     2 RECORDS READ =         3, TAKEN =         3  in2\n" +
                file_line(1, 4, "out/level_1.rec") + file_line(-3, 2, "out/level_-3.rec") +
                file_line(0, 2, "out/level_0.rec") +
                "0INPUTS =     2, RECORDS READ =         8, FILES =     3, FOR A WRITTEN TOTAL "
                "OF =         8\n" +
                "0--------  END  TWINE-SP" + std::string(72, '-') + "       0\n");

  // Text values stand to the left of their column; -l appends the listing.
  write_file(dir / "run.lst", "older\n");
  const test::Run n = split({"--by", "kind", "-d", "out", "-l", "run.lst", "in2"});
  ASSERT_EQ(n.status, 0) << n.err;
  EXPECT_EQ(n.out, "");
  const std::string listing = read_file(dir / "run.lst");
  // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
  // older line must still come first, with the echo directly after it.
  EXPECT_EQ(listing.rfind("older\n ** " + kSplit + "(--by,kind,-d,out,-l,run.lst,in2) **\n", 0),
            0u)
      << listing;
  EXPECT_NE(listing.find("\n KIND  SPEC        RECORDS =         1  out/SPEC.rec\n"),
            std::string::npos)
      << listing;
}

// Every refusal: the exit status, what standard error must say, and every
// file in both folders as it was.
TEST_F(Split, UnsafeNamesAndFilesTheRunReadsAreRefusedWithNothingWritten) {
  write_file(dir / "out/T.rec", "an older T");
  write_file(dir / "dots", pair(make_label("GRID", 1, "T", 1)) + pair(make_label("GRID", 1, "..", 1)));
  write_file(dir / "slash", pair(make_label("GRID", 1, "T", 1)) + pair(make_label("GRID", 1, "a/b", 1)));
  write_file(dir / "blank", pair(make_label("GRID", 1, "T", 1)) + pair(make_label("GRID", 1, "", 1)));
  write_file(dir / "nul", pair(make_label("GRID", 1, std::string("a\0", 2), 1)));
  write_file(dir / "T.rec", pair(make_label("GRID", 1, "T", 1)));
  fs::create_hard_link(dir / "in1", dir / "out/U.rec");
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> says;
  } cases[] = {
      {"a value of ..", {"--by", "name", "-d", "out", "dots"}, 43,
       {"out/...rec (the file of name \"..\"): cannot use its name: the value names a folder"}},
      {"a value holding /", {"--by", "name", "-d", "out", "slash"}, 43,
       {"out/a/b.rec (the file of name \"a/b\"): cannot use its name: the value holds a /"}},
      {"a value empty once trimmed", {"--by", "name", "-d", "out", "blank"}, 43,
       {"out/.rec (the file of name \"\"): cannot use its name: the value is empty"}},
      {"a value holding a NUL", {"--by", "name", "-d", "out", "nul"}, 43,
       {"out/a\\x00.rec (the file of name \"a\\x00\")", "a NUL"}},
      {"two values, one file", {"--by", "name", "-d", "out", "--pattern", "all.rec", "in1"}, 43,
       {"out/all.rec (the file of name \"U\"): cannot use its name: so would name \"T\"; give "
        "--pattern a {} for the value"}},
      {"a pattern leaving the folder", {"--by", "name", "-d", "out", "--pattern", "../{}", "in1"},
       2, {"--pattern: a / would put files outside the folder", "(try --help)"}},
      {"an output that is an input under another name", {"--by", "name", "-d", "out", "in1"}, 48,
       {"out/U.rec (the file of name \"U\"): will not use it: it is a file the run reads or "
        "lists to"}},
      {"an output that is the input itself", {"--by", "name", "-d", ".", "T.rec"}, 48,
       {"./T.rec (the file of name \"T\"): will not use it: it is a file the run reads"}},
      {"an output that is the listing", {"--by", "name", "-d", "out", "-l", "out/T.rec", "in1"}, 48,
       {"out/T.rec (the file of name \"T\"): will not use it: it is a file the run reads or lists"}},
      {"the listing is an input", {"--by", "name", "-d", "out", "-l", "in1", "in1"}, 48,
       {"in1 (the listing): will not use it: it is an input; name another listing with -l"}},
      {"a folder that is not there", {"--by", "name", "-d", "none", "in1"}, 29,
       {"none (the folder of the files): cannot open it: No such file or directory; make the "
        "folder first, or name another with -d"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Files root = folder_files(dir.path());
    const Files out = folder_files(dir / "out");
    const test::Run r = split(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& text : c.says) {
      EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    }
    if (c.status != 0) {
      EXPECT_EQ(r.err.rfind("twine-split: ", 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    if (c.status != 2) {
      EXPECT_TRUE(r.err.ends_with("; no file was changed\n")) << r.err;
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(folder_files(dir / "out"), out);
    EXPECT_EQ(folder_files(dir.path()), root);
  }
  // Standard output, where the listing goes without -l, is no output either.
  const test::Run to_out =
      run_shell(shell_command(kSplit) + " --by name -d out in1 >out/T.rec", dir.path());
  EXPECT_EQ(to_out.status, 48);
  EXPECT_NE(to_out.err.find("out/T.rec (the file of name \"T\"): will not use it: it is a file "
                            "the run reads or lists to"),
            std::string::npos)
      << to_out.err;
}

TEST_F(Split, ADamagedInputFailsTheRunUnlessAllowed) {
  write_file(dir / "out/T.rec", "an older T");
  const std::string good = pair(make_label("GRID", 4, "T", 1));
  const std::string cut = pair(make_label("GRID", 5, "U", 1));
  write_file(dir / "bad", good + cut.substr(0, cut.size() - 10));
  const Files before = folder_files(dir / "out");

  const test::Run r = split({"--by", "name", "-d", "out", "in1", "bad", "in2"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "twine-split: bad (input 2): pair 2 at byte " + std::to_string(good.size()) +
                       ": the file ends inside the data record, or the record cannot be read; "
                       "repair or leave out that input, or give --allow-damaged to keep the pairs "
                       "before it; no file was changed\n");
  EXPECT_EQ(folder_files(dir / "out"), before);

  const test::Run a = split({"--by", "name", "-d", "out", "--allow-damaged", "in1", "bad", "in2"});
  ASSERT_EQ(a.status, 0) << a.err;
  const std::string damage = "pair 2 at byte " + std::to_string(good.size()) +
                             ": the file ends inside the data record, or the record cannot be read";
  EXPECT_EQ(a.err, "twine-split: warning: bad (input 2): " + damage +
                       "; that input ends there (--allow-damaged)\n");
  EXPECT_NE(a.out.find("\nWARNING: DAMAGED INPUT, READ NO FURTHER\n         INPUT     2: bad: " +
                       damage + "\n"),
            std::string::npos)
      << a.out;
  EXPECT_NE(a.out.find(" INPUT     2 RECORDS READ =         1, TAKEN =         1  bad\n"),
            std::string::npos)
      << a.out;
  Files expected = expected_files("name", kIn1);
  expected["T.rec"] += good;
  for (const auto& [file, bytes] : expected_files("name", kIn2)) expected[file] += bytes;
  EXPECT_EQ(folder_files(dir / "out"), expected);
}

TEST_F(Split, AFailedWriteLeavesEveryFileAsItWas) {
  write_file(dir / "out/T.rec", "an older T");
  const Files before = folder_files(dir / "out");
  // The close of a file that holds a pair fails, as a file system may report
  // a failed write only then.
  const test::Run r = split({"--by", "name", "-d", "out", "in1"}, "",
                      fault_env("close", "*/out/.T.rec.twine-split.*", EIO));
  EXPECT_EQ(r.status, 38) << r.err;
  EXPECT_EQ(r.err, "twine-split: out/T.rec (the file of name \"T\"): cannot write it: "
                   "Input/output error; check its disk and run again; no file was changed\n");
  EXPECT_EQ(folder_files(dir / "out"), before);
}

// The files are put in place together, after the whole listing is written:
// a move that fails, a signal during the moves, a listing whose reader goes
// or whose disk is full, and a refused run all leave both folders exactly as
// they were (older files kept, no hidden file left, no listing line).
TEST_F(Split, TheFilesAreReplacedTogetherOrNotAtAll) {
  std::vector<Label> many;
  for (int level = 0; level < 2000; ++level) many.push_back(make_label("GRID", 1, "T", level));
  write_file(dir / "many", pairs(many));
  write_file(dir / "bad", pairs(kIn2) + "not a pair");
  const std::string kill_term = std::to_string(SIGTERM);
  struct Case {
    const char* what;
    std::string script;  // run by bash in the scratch folder, $SPLIT the program
    std::map<std::string, std::string> env;
    int status;
  } cases[] = {
      {"the second move fails", "$SPLIT --by name -d out -l lst in1",
       fault_env("rename", "out/U.rec", EIO), 38},
      {"a signal during the moves", "$SPLIT --by name -d out -l lst in1",
       [&] {
         auto env = fault_env("rename", "out/U.rec", EIO);
         env["TWINE_FAULT_SIGNAL"] = kill_term;
         return env;
       }(),
       128 + SIGTERM},
      {"the listing's reader goes after one line",
       "$SPLIT --by level -d out many | head -1 >/dev/null; exit ${PIPESTATUS[0]}", {},
       128 + SIGPIPE},
      {"the listing's disk is full", "$SPLIT --by name -d out -l /dev/full in1", {}, 38},
      {"the listing cannot be written", "$SPLIT --by name -d out -l lst in1",
       fault_env("write,writev", "/lst", EIO), 38},
      {"a refused run: no folder", "$SPLIT --by name -d none -l lst in1", {}, 29},
      {"a refused run: a damaged input", "$SPLIT --by name -d out -l lst in1 bad", {}, 3},
  };
  write_file(dir / "out/T.rec", "an older T");
  write_file(dir / "out/U.rec", "an older U");
  write_file(dir / "out/level_7.rec", "an older level 7");
  write_file(dir / "lst", "an older listing\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Files root = folder_files(dir.path());
    const Files out = folder_files(dir / "out");
    std::map<std::string, std::string> env = c.env;
    env["SPLIT"] = shell_command(kSplit);
    const test::Run r = run_shell(c.script, dir.path(), env);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(folder_files(dir / "out"), out);
    EXPECT_EQ(folder_files(dir.path()), root);
  }
  // Without a fault the same runs put every file in place.
  const test::Run r = split({"--by", "name", "-d", "out", "-l", "lst", "in1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(folder_files(dir / "out")["U.rec"], expected_files("name", kIn1)["U.rec"]);
}

// A run killed while it has new files for more values than fit one block of
// the list of files to remove (256) removes every one of them.
TEST_F(Split, AKilledRunRemovesTheNewFilesOfEveryValue) {
  std::vector<Label> many;
  for (int level = 0; level < 300; ++level) many.push_back(make_label("GRID", 1, "T", level));
  write_file(dir / "many", pairs(many));
  const test::Run run = run_shell(
      "set -m\n"
      "mkfifo p\n"
      "(cat many; exec sleep 20) > p 2>/dev/null &\n"
      "writer=$!\n"
      "$SPLIT --by level -d out p > lst &\n"
      "split=$!\n"
      "for i in $(seq 200); do [ \"$(ls -a out | grep -c twine-split)\" -ge 300 ] && break; "
      "sleep 0.05; done\n"
      "ls -a out | grep -c twine-split\n"
      "kill -TERM $split\n"
      "wait $split\n"
      "echo status $?\n"
      "kill -- -$writer 2>/dev/null\n"
      "ls -a out | grep -c twine-split || true\n",
      dir.path(), {{"SPLIT", shell_command(kSplit)}});
  EXPECT_EQ(run.out, "300\nstatus " + std::to_string(128 + SIGTERM) + "\n0\n") << run.err;
  EXPECT_EQ(read_file(dir / "lst"), "");
}

// More values than files may be open: files are closed and opened again to
// append, and every pair still lands in its own file in order. Under the
// limit the program runs without the checker prefix, which keeps
// descriptors of its own.
TEST_F(Split, ManyValuesUnderALowOpenFileLimit) {
  std::vector<Label> labels;
  for (int round = 0; round < 2; ++round) {
    for (int level = 0; level < 150; ++level) labels.push_back(make_label("GRID", round, "T", level));
  }
  write_file(dir / "many", pairs(labels));
  const test::Run r = run_shell("ulimit -n 24 && exec " + kSplit + " --by level -d out many >run.lst",
                          dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(folder_files(dir / "out"), expected_files("level", labels));
  EXPECT_NE(read_file(dir / "run.lst").find("FILES =   150, FOR A WRITTEN TOTAL OF =       300"),
            std::string::npos);

  // A limit too low for even one file is said so.
  const test::Run low = run_shell("ulimit -n 8 && exec " + kSplit + " --by level -d out many", dir.path());
  EXPECT_EQ(low.status, 91);
  EXPECT_NE(low.err.find("raise the limit (ulimit -n)"), std::string::npos) << low.err;
}

TEST_F(Split, SelectionTakesOnlyTheChosenPairs) {
  const test::Run r = split({"--by", "name", "-d", "out", "--kind", "GRID", "--level=1:", "in1", "in2"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Three pairs pass both tests, all named T. The SPEC pair of U at level 1 fails on its kind, and
  // the GRID pairs at levels -3 and 0 fail on their level. Values with no chosen pair get no file.
  EXPECT_EQ(folder_files(dir / "out"),
            (Files{{"T.rec", pair(kIn1[0]) + pair(kIn1[3]) + pair(kIn2[1])}}));
  EXPECT_NE(r.out.find(" INPUT     1 RECORDS READ =         5, TAKEN =         2  in1\n"),
            std::string::npos);

  // The first item of the list is valid, and the message quotes only the one that is not.
  const test::Run bad = split({"--by", "name", "-d", "out", "--level", "1,x2", "in1"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.rfind("twine-split: --level: \"x2\" is not a number", 0), 0u) << bad.err;
  EXPECT_NE(bad.err.find("(try --help)\n"), std::string::npos);
}

// A selection that takes no pair writes no file and fails (status 4), with
// a line naming the item and the values the inputs hold; --allow-empty makes
// it a success that writes no file; an item that met nothing beside others
// is a warning.
TEST_F(Split, ASelectionThatTakesNothingFailsUnlessAllowed) {
  write_file(dir / "lst", "an older listing\n");
  const Files root = folder_files(dir.path());
  const test::Run none = split({"--by", "name", "-d", "out", "-l", "lst", "--name", "t", "in1"});
  EXPECT_EQ(none.status, 4);
  EXPECT_EQ(none.err,
            "twine-split: --name \"t\" matched no pair of any input: the inputs hold the names "
            "T, U, PS (names compare as written, case included)\n"
            "twine-split: nothing selected: the selection took no pair of any input; no file was "
            "changed; correct the lists, or give --allow-empty to accept an empty result\n");
  EXPECT_EQ(folder_files(dir.path()), root);
  EXPECT_EQ(folder_files(dir / "out"), Files{});

  const test::Run allowed =
      split({"--by", "name", "-d", "out", "--allow-empty", "--name", "t", "in1"});
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_EQ(folder_files(dir / "out"), Files{});
  EXPECT_NE(allowed.out.find("FILES =     0, FOR A WRITTEN TOTAL OF =         0"),
            std::string::npos)
      << allowed.out;

  const test::Run some = split({"--by", "name", "-d", "out", "--name", "t,PS", "in1"});
  EXPECT_EQ(some.status, 0) << some.err;
  EXPECT_EQ(some.err.rfind("twine-split: warning: --name \"t\" matched no pair", 0), 0u) << some.err;
  EXPECT_EQ(folder_files(dir / "out"), (Files{{"PS.rec", pair(kIn1[4])}}));
}

TEST_F(Split, StandardInputIsAnInput) {
  const test::Run r = split({"--by", "step", "-d", "out", "in2", "-"}, pairs(kIn1));
  ASSERT_EQ(r.status, 0) << r.err;
  // The "-" stands second on the command line, so the pairs of in2 come first: step_2.rec begins
  // with U, followed by T and PS from standard input.
  std::vector<Label> order = kIn2;
  order.insert(order.end(), kIn1.begin(), kIn1.end());
  EXPECT_EQ(folder_files(dir / "out"), expected_files("step", order));
  EXPECT_NE(r.out.find(" INPUT     2 RECORDS READ =         5, TAKEN =         5  -\n"),
            std::string::npos);
}

// The files are written as unit 3: ZANT_ENDIAN=big:3 writes them
// big-endian, and a split that reads them as unit 1 gives the pairs back.
TEST_F(Split, ByteOrderOfTheFilesIsUnit3s) {
  const test::Run big = split({"--by", "name", "-d", "out", "in1"}, "", {{"ZANT_ENDIAN", "big:3"}});
  ASSERT_EQ(big.status, 0) << big.err;
  EXPECT_NE(read_file(dir / "out/T.rec"), expected_files("name", kIn1)["T.rec"]);
  fs::create_directory(dir / "back");
  const test::Run back =
      split({"--by", "name", "-d", "back", "out/T.rec"}, "", {{"ZANT_ENDIAN", "big:1"}});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(read_file(dir / "back/T.rec"), expected_files("name", kIn1)["T.rec"]);
  // Without a setting, the big-endian file is read in the order its first
  // length field shows, and split into files in the host's order.
  fs::remove_all(dir / "back");
  fs::create_directory(dir / "back");
  const test::Run found = split({"--by", "name", "-d", "back", "out/T.rec"});
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(read_file(dir / "back/T.rec"), expected_files("name", kIn1)["T.rec"]);
}

TEST_F(Split, CommandLineFormsOfGetoptLong) {
  write_file(dir / "-x", pairs(kIn2));
  const std::vector<std::vector<std::string>> same = {
      {"--by=name", "-dout", "--", "-x"},
      {"--by", "name", "--dir=out", "--", "-x"},
      {"--b", "name", "-d", "out", "--", "-x"},
      {"./-x", "--by", "name", "--di", "out"},  // options after an input
      {"--", "-x", "--by", "name", "-d", "out"},  // operands after -- only
  };
  for (std::size_t i = 0; i + 1 < same.size(); ++i) {
    SCOPED_TRACE(i);
    fs::remove_all(dir / "out");
    fs::create_directory(dir / "out");
    const test::Run r = split(same[i]);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(folder_files(dir / "out"), expected_files("name", kIn2));
  }
  const struct {
    std::vector<std::string> args;
    const char* says;
  } usage[] = {
      {{"in1"}, "no key named"},
      {{"--by", "size", "in1"}, "--by: \"size\" is not name, kind, level or step"},
      {{"--by", "name"}, "no input named"},
      {{"--by", "name", "--bogus", "in1"}, "unknown option --bogus"},
      {{"--by", "name", "--l", "2", "in1"}, "option --l is ambiguous: --listing, --level"},
      {{"--by", "name", "-q", "in1"}, "unknown option -q"},
      {{"--by", "name", "in1", "-d"}, "option -d needs a folder"},
      {{"--by", "name", "in1", "--pattern"}, "option --pattern needs a pattern"},
      {{"--by", "name", "--help", "in1"}, "--help stands alone"},
      {{"--by", "name", "--by", "kind", "in1"}, "option --by given twice"},
      {{"--by", "name", "-", "-"}, "standard input (-) named as more than one input"},
      {{"--by", "name", "--pattern", "{", "in1"}, "--pattern: a lone {"},
      {{"--by", "name", "--name", "TOOLONG", "in1"}, "--name: \"TOOLONG\" is not one to four"},
      {same.back(), "no key named"},
  };
  for (const auto& u : usage) {
    SCOPED_TRACE(u.says);
    const Files before = folder_files(dir.path());
    const test::Run r = split(u.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind(std::string("twine-split: ") + u.says, 0), 0u) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - 14), " (try --help)\n") << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(folder_files(dir.path()), before);
  }
  const test::Run help = split({"--he"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: twine-split ", 0), 0u);
}

}  // namespace
}  // namespace twine::test
