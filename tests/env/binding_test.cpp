// Shows how command-line arguments are bound to units 1, 2, 3 and the
// listing, what the listing echoes, and how each binding error ends the run.
#include "env/binding.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch.h"
#include "unitio/banner.h"
#include "unitio/framing.h"
#include "unitio/lines.h"
#include "unitio/process.h"
#include "unitio/units.h"

namespace twine {
namespace {

using test::read_file;
using test::ScratchDir;
using test::write_file;

using Files = std::map<std::string, std::string>;

const std::string kAbortNotice = "abort: Ostrane Abort Called\n";

// The record a bound data unit receives from the probe below.
std::string probe_record(std::int32_t unit) { return test::record_words({unit}); }

std::string banner(std::int32_t code) { return banner_line("JCLPNT", code) + "\n"; }

// The four records of an argument too long to echo.
std::string too_long_records(const std::string& stored) {
  return "\n*** WARNING: FILE NAME \n    " + stored +
         "\n*** TRUNCATED ON RECONSTRUCTED COMMAND LINE.\n";
}

const std::string kTruncatedWarning =
    "\n*** WARNING: RECONSTRUCTED COMMAND LINE TRUNCATED TO 512 CHARACTERS.\n";

struct Ended {
  int status = -1;
  std::string out;
  std::string err;
};

struct Call {
  std::vector<std::string> args;
  std::string program = "twine";
  // After a successful binding, write a one-word record (the unit number)
  // to each of units 1, 2 and 3, to show where each unit is connected.
  bool probe = true;
  std::vector<std::int32_t> units = {1, 2, 3, 6};
};

// A working folder for one run, and a second folder that holds the run's
// standard output and error (so the working folder shows only the files
// the binding touched).
struct Sandbox {
  ScratchDir dir;
  ScratchDir capture;

  std::string stdout_path() const { return capture / "out"; }

  // Runs the start-up of the program in a child process: the process
  // services, the roles the merge driver declares, then jclpnt. When
  // jclpnt returns, the child probes the data units, writes "BOUND" on the
  // listing and stops normally.
  Ended run(const Call& call) const {
    std::fflush(nullptr);  // nothing buffered may be written twice
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) child(call);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    Ended e;
    e.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    e.out = read_file(stdout_path());
    e.err = read_file(capture / "err");
    return e;
  }

  [[noreturn]] void child(const Call& call) const {
    const int out = ::open(stdout_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open((capture / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0666);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(120);
    ::close(out);
    ::close(err);
    if (::chdir(dir.path().c_str()) != 0) ::_exit(121);

    std::vector<std::string> strings = {call.program};
    strings.insert(strings.end(), call.args.begin(), call.args.end());
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    units_close_all();  // nothing of the test process's own units carries over
    process_start(static_cast<int>(strings.size()), argv.data());
    unit_declare_role(1, UnitRole::reads);
    unit_declare_role(2, UnitRole::reads);
    unit_declare_role(3, UnitRole::writes);
    unit_declare_role(6, UnitRole::writes);
    jclpnt(call.units);
    if (call.probe) {
      for (std::int32_t unit : {1, 2, 3}) unit_write_words(unit, &unit, 1, handle_none);
    }
    unit_write_line(6, "BOUND");
    stop_run();
  }

  void put(const Files& files) const {
    for (const auto& [name, bytes] : files) write_file(dir / name, bytes);
  }

  // Every file of the working folder with its bytes (links followed).
  Files contents() const {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      files[entry.path().filename().string()] = read_file(entry.path().string());
    }
    return files;
  }
};

std::string text(char c, std::size_t n) { return std::string(n, c); }

TEST(Jclpnt, SuccessfulBindingsOpenTheNamedFilesAndEchoTheCommandLine) {
  const std::string r1 = probe_record(1), r2 = probe_record(2), r3 = probe_record(3);
  const std::string echo_abc = " ** twine(a,b,c,output=lst) **\nBOUND\n";
  struct Case {
    std::vector<std::string> args;
    Files before;
    std::string out;  // standard output
    Files after;      // the whole working folder afterwards
    bool probe = true;
  };
  const Case cases[] = {
      // Nothing bound: the units fall back to their default files.
      {{}, {}, "0** twine\nBOUND\n", {{"zant.1", r1}, {"zant.2", r2}, {"zant.3", r3}}},
      {{"a", "b", "c"}, {}, "0** twine(a,b,c)\nBOUND\n", {{"a", r1}, {"b", r2}, {"c", r3}}},
      {{"_", "b", "c"}, {}, "0** twine(_,b,c)\nBOUND\n",
       {{"zant.1", r1}, {"b", r2}, {"c", r3}}},
      {{"_", "_", "c"}, {}, "0** twine(_,_,c)\nBOUND\n",
       {{"zant.1", r1}, {"zant.2", r2}, {"c", r3}}},
      // The keywords count only in lower case and from the first character.
      {{"OUTPUT=lst", "b", "c"}, {}, "0** twine(OUTPUT=lst,b,c)\nBOUND\n",
       {{"OUTPUT=lst", r1}, {"b", r2}, {"c", r3}}},
      {{" output=lst", "b", "c"}, {}, "0** twine( output=lst,b,c)\nBOUND\n",
       {{"output=lst", r1}, {"b", r2}, {"c", r3}}},
      // Two readers of one file are fine.
      {{"a", "./a", "c"}, {{"a", "input"}}, "0** twine(a,./a,c)\nBOUND\n",
       {{"a", "input"}, {"c", ""}}, false},
      {{"a", "b", "/dev/null"}, {}, "0** twine(a,b,/dev/null)\nBOUND\n", {{"a", r1}, {"b", r2}}},
      // The listing moves to a file, created or appended to.
      {{"a", "b", "c", "lst"}, {}, "", {{"a", r1}, {"b", r2}, {"c", r3}, {"lst", echo_abc}}},
      {{"a", "b", "c", "output=lst"}, {{"lst", "old\n"}}, "",
       {{"a", r1}, {"b", r2}, {"c", r3}, {"lst", "old\n" + echo_abc}}},
      {{"output=lst", "a", "b"}, {{"lst", "earlier run\n"}}, "",
       {{"zant.1", r1},
        {"a", r2},
        {"b", r3},
        {"lst", "earlier run\n ** twine(output=lst,a,b) **\nBOUND\n"}}},
      // At the listing's position "input=" is just a file name.
      {{"a", "b", "c", "input=x"}, {}, "",
       {{"a", r1},
        {"b", r2},
        {"c", r3},
        {"input=x", " ** twine(a,b,c,output=input=x) **\nBOUND\n"}}},
      // Two listing bindings: the second one wins, the first file keeps its bytes.
      {{"output=l1", "a", "b", "l2"}, {{"l1", "one\n"}}, "",
       {{"zant.1", r1},
        {"a", r2},
        {"b", r3},
        {"l1", "one\n"},
        {"l2", " ** twine(output=l1,a,b,output=l2) **\nBOUND\n"}}},
      // The same listing file twice is one listing.
      {{"output=lst", "a", "b", "./lst"}, {{"lst", "old\n"}}, "",
       {{"zant.1", r1},
        {"a", r2},
        {"b", r3},
        {"lst", "old\n ** twine(output=lst,a,b,output=./lst) **\nBOUND\n"}}},
      {{"a", "b", "c", "/dev/null"}, {}, "", {{"a", r1}, {"b", r2}, {"c", r3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Sandbox box;
    box.put(c.before);
    const Ended e = box.run({c.args, "twine", c.probe});
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.err, "");
    EXPECT_EQ(e.out, c.out);
    EXPECT_EQ(box.contents(), c.after);
  }
}

TEST(Jclpnt, BindingErrorsAbortAfterTheEarlierArgumentsWereBound) {
  const std::string a130 = text('x', 130);
  const std::string a128 = a130.substr(0, 128);
  const std::string l125 = text('l', 125);
  struct Case {
    std::vector<std::string> args;
    std::int32_t code;
    std::string out;
    Files after;
    std::vector<std::int32_t> units = {1, 2, 3, 6};
  };
  const Case cases[] = {
      // More arguments than units: nothing is opened.
      {{"a", "b", "c", "d", "e"}, -2, banner(-2), {}},
      {{"a", "b", "a"}, -4, banner(-4), {{"a", ""}, {"b", ""}}},
      {{"a", "input=x", "c"}, -5, banner(-5), {{"a", ""}}},
      // Bound on its first 128 characters; the echo refuses it.
      {{a130, "b", "c"}, -7, too_long_records(a128) + banner(-7),
       {{a128, ""}, {"b", ""}, {"c", ""}}},
      // The listing opens on the whole name; its keyword form fills 128.
      {{"a", "b", "c", l125}, -7, "",
       {{"a", ""},
        {"b", ""},
        {"c", ""},
        {l125, too_long_records("output=" + l125.substr(0, 121)) + banner(-7)}}},
      // An earlier positional listing argument is compared in keyword form.
      {{"lst", "output=lst"}, -4, "", {{"lst", banner(-4)}}, {6, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Sandbox box;
    Call call{c.args};
    call.units = c.units;
    const Ended e = box.run(call);
    EXPECT_EQ(e.status, 134);
    EXPECT_EQ(e.err, kAbortNotice);
    EXPECT_EQ(e.out, c.out);
    EXPECT_EQ(box.contents(), c.after);
  }
}

TEST(Jclpnt, AFileTheRunWritesCannotAlsoBeBoundElsewhere) {
  const Files inputs = {{"a", "AAAA input A"}, {"b", "BBBB input B"}, {"c", "CCCC old output"}};
  struct Case {
    std::vector<std::string> args;
    std::string hard_link;  // a hard link "h" to a, when set
    std::string out;
    std::string err;
  };
  // A listing file that is a data file: no line goes to it (nor to standard
  // output, which it was to replace); the banner goes to standard error.
  const std::string off_listing = banner(-4) + kAbortNotice;
  const Case cases[] = {
      {{"a", "b", "./a"}, "", banner(-4), kAbortNotice},
      {{"a", "b", "h"}, "hard", banner(-4), kAbortNotice},
      {{"a", "b", "s"}, "symbolic", banner(-4), kAbortNotice},
      {{"a", "b", "c", "./a"}, "", "", off_listing},
      {{"a", "b", "c", "./c"}, "", "", off_listing},
      {{"a", "b", "c", "output=c"}, "", "", off_listing},
      {{"a", "b", "c", "a"}, "", "", off_listing},
      // The listing bound first: b, which it was bound to, stays as it was.
      {{"output=./b", "a", "b"}, "", "", off_listing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Sandbox box;
    box.put(inputs);
    Files expected = inputs;
    if (c.hard_link == "hard") {
      std::filesystem::create_hard_link(box.dir / "a", box.dir / "h");
      expected["h"] = inputs.at("a");
    } else if (c.hard_link == "symbolic") {
      std::filesystem::create_symlink("a", box.dir / "s");
      expected["s"] = inputs.at("a");
    }
    const Ended e = box.run({c.args});
    EXPECT_EQ(e.status, 134);
    EXPECT_EQ(e.err, c.err);
    EXPECT_EQ(e.out, c.out);
    EXPECT_EQ(box.contents(), expected);
  }
}

TEST(Jclpnt, StandardOutputInARegularFileIsTheListingUntilItMoves) {
  Sandbox box;
  // Standard output of the run is a regular file: as input it would be
  // read while the listing is written into it.
  // Refused, and the refusal writes nothing into it: its banner goes to
  // standard error.
  const Ended refused = box.run({{box.stdout_path(), "b", "c"}});
  EXPECT_EQ(refused.status, 134);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, banner(-4) + kAbortNotice);
  EXPECT_FALSE(test::file_exists(box.dir / "b"));

  // Once the listing went to a file, standard output is free to be read.
  const Ended moved = box.run({{"output=lst", box.stdout_path(), "c"}, "twine", false});
  EXPECT_EQ(moved.status, 0);
  EXPECT_EQ(moved.out, "");
  EXPECT_EQ(read_file(box.dir / "lst"),
            " ** twine(output=lst," + box.stdout_path() + ",c) **\nBOUND\n");
}

TEST(Jclpnt, AListingFileThatCannotBeOpenedEndsTheRunAtOnce) {
  struct Case {
    std::vector<std::string> args;
    std::string listing;  // the name as opened
    int status;
    std::string text;
    Files after;  // data files bound before the listing exist, untouched
                  // ("sub" is a folder)
  };
  const Case cases[] = {
      {{"a", "b", "c", "none/lst"}, "none/lst", 29, "file not found",
       {{"a", ""}, {"b", ""}, {"c", "old"}, {"sub", ""}}},
      {{"output=sub", "a", "b"}, "sub", 30, "open failure", {{"c", "old"}, {"sub", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Sandbox box;
    box.put({{"c", "old"}});
    std::filesystem::create_directory(box.dir / "sub");
    const Ended e = box.run({c.args});
    EXPECT_EQ(e.status, c.status);
    EXPECT_EQ(e.err, "quorex: severe (" + std::to_string(c.status) + "): " + c.text +
                         ", unit 6, file " + (box.dir / c.listing) + "\n");
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(box.contents(), c.after);
  }
}

// Standard error is opened appending (as `2>>err` does), so the listing may
// be appended to the same file.
TEST(Jclpnt, TheListingMayShareTheFileOfStandardError) {
  Sandbox box;
  const std::string err_file = box.capture / "err";
  const Ended e = box.run({{"a", "b", "c", err_file}, "twine", false});
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(e.err, " ** twine(a,b,c,output=" + err_file + ") **\nBOUND\n");
}

TEST(Jclpnt, EchoBeyond512CharactersIsCutWithAWarning) {
  const std::string x = text('x', 127), y = text('y', 127), z = text('z', 127);
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string listing;  // the record(s) of the echo, wherever the listing is
    int status = 0;
  };
  auto cut = [](const std::string& line) {
    return "0** " + line.substr(0, 512) + "\n" + kTruncatedWarning;
  };
  const std::string p300 = text('p', 300);
  const std::string l120 = text('l', 120);
  const Case cases[] = {
      {p300, {x, y}, cut(p300 + "(" + x + "," + y + ")")},
      // Cut in the "0** " form even when the listing is a file.
      {"twine", {x, y, z, l120}, cut("twine(" + x + "," + y + "," + z + ",output=" + l120 + ")")},
      // The last argument ends in column 512: no room for ")".
      {text('p', 128), {x, y, z}, cut(text('p', 128) + "(" + x + "," + y + "," + z)},
      // No room for "," after y: the echo ends there and z, too long to
      // echo, is not looked at.
      {text('p', 256), {x, y, text('z', 130)}, cut(text('p', 256) + "(" + x + "," + y)},
      // No room for "(".
      {text('p', 512), {"a"}, cut(text('p', 512))},
      // A long program name alone is simply cut.
      {text('p', 600), {}, "0** " + text('p', 512) + "\n"},
      // 511 characters: the closing marks go into the record, not the line.
      {text('p', 100),
       {x, y, z, text('l', 18)},
       " ** " + text('p', 100) + "(" + x + "," + y + "," + z + ",output=" + text('l', 18) +
           ") **\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.size());
    Sandbox box;
    const Ended e = box.run({c.args, c.program, false});
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.err, "");
    const bool to_file = c.args.size() == 4;
    const std::string listing = to_file ? read_file(box.dir / c.args[3]) : e.out;
    EXPECT_EQ(listing, c.listing + "BOUND\n");
    if (to_file) {
      EXPECT_EQ(e.out, "");
    }
  }
}

TEST(Jclpnt, AFailedDataOpenEndsWithTheFatalUnitReport) {
  Sandbox box;
  std::filesystem::create_directory(box.dir / "sub");
  const Ended e = box.run({{"sub", "b", "c"}});
  EXPECT_EQ(e.status, 30);
  EXPECT_EQ(e.err, "quorex: severe (30): open failure, unit 1, file " + (box.dir / "sub") + "\n");
  EXPECT_EQ(e.out, "");
  EXPECT_FALSE(test::file_exists(box.dir / "b"));
}

TEST(Ofappnd, AppendsToTheNamedFileAndHandsBackOpenErrors) {
  ScratchDir dir;
  std::int32_t ios = -99;

  ofappnd(41, dir / "new" + "   ", "FORMATTED", ios);
  EXPECT_EQ(ios, 0);
  unit_write_line(41, "first");
  EXPECT_EQ(read_file(dir / "new"), "first\n");

  write_file(dir / "old", "kept");
  ofappnd(42, dir / "old", "UNFORMATTED", ios);
  EXPECT_EQ(ios, 0);
  const std::int32_t word = 7;
  unit_write_words(42, &word, 1, handle_none);
  EXPECT_EQ(read_file(dir / "old"), "kept" + probe_record(7));

  // A directory cannot be opened: the error comes back, the run goes on.
  ofappnd(43, dir.path(), "FORMATTED", ios);
  EXPECT_EQ(ios, 30);
}

}  // namespace
}  // namespace twine
