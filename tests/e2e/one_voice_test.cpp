// The companions speak with one voice: the same cause gives the same exit
// status in every command, and one message form that names the program, the
// file as the user named it, what happened, the system's reason and what to
// do, never a unit number or the unit layer's own report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "support/scratch.h"

namespace twine::test {
namespace {

// Runs each of five commands through the same four failures and checks that exit status and
// message agree. A table gives each cause one status and a list of voices, each with a program,
// the script that provokes the failure and the text expected after the program's name. Each voice
// runs in its own scratch folder, whose files are recorded before the run and compared after it,
// so a failed command may neither change an input nor leave an output there.
struct Voice {
  std::string program;
  std::string script;  // run by bash in the scratch folder
  // Compared as a prefix, so an entry may stop before the end of the line.
  std::string err;     // the one line on standard error
};

struct Cause {
  const char* what;
  int status;
  std::vector<Voice> voices;
};

TEST(OneVoice, TheSameCauseGivesTheSameStatusAndMessageInEveryCommand) {
  const std::string missing = ": cannot open it: No such file or directory; check the name";
  const std::string full = ": cannot write it: No space left on device; make room on its disk "
                           "and run again";
  // Ends at the colon, which leaves the detail that follows unchecked.
  const std::string damage = ": pair 1 at byte 0: ";
  // Provoked by good.rec/x, where good.rec is a regular file used as a folder.
  const std::string through =
      ": cannot use its name: Not a directory; a folder in its path is a file: check the path";
  const Cause causes[] = {
      {"a missing input", 29,
       {{"twine-chain", "$CHAIN -o out nofile.rec", "nofile.rec" + missing},
        {"twine-dump", "$DUMP nofile.rec", "nofile.rec" + missing},
        {"twine-split", "$SPLIT --by name nofile.rec", "nofile.rec" + missing + "; no file was changed"},
        {"twine-gen", "$GEN -o out nofile.rec", "nofile.rec" + missing},
        {"twine-diff", "$DIFF good.rec nofile.rec", "nofile.rec" + missing}}},
      {"a path through a file", 43,
       {{"twine-chain", "$CHAIN -o out good.rec/x", "good.rec/x" + through},
        {"twine-dump", "$DUMP good.rec/x", "good.rec/x" + through},
        {"twine-split", "$SPLIT --by name good.rec/x", "good.rec/x" + through + "; no file was changed"},
        {"twine-gen", "$GEN -o out good.rec/x", "good.rec/x" + through},
        {"twine-diff", "$DIFF good.rec good.rec/x", "good.rec/x" + through}}},
      {"a damaged input", 3,
       {{"twine-chain", "$CHAIN -o out bad.rec", "bad.rec" + damage},
        {"twine-dump", "$DUMP bad.rec", "bad.rec" + damage},
        {"twine-split", "$SPLIT --by name bad.rec", "bad.rec" + damage},
        {"twine-gen", "$GEN -o out bad.rec", "bad.rec:1: expected a pair line"},
        {"twine-diff", "$DIFF bad.rec good.rec", "bad.rec" + damage}}},
      {"a full disk", 38,
       {{"twine-chain", "$CHAIN -o /dev/full good.rec", "/dev/full (the output)" + full},
        {"twine-dump", "$DUMP good.rec >/dev/full", "standard output" + full},
        {"twine-split", "$SPLIT --by name -l /dev/full good.rec",
         "/dev/full (the listing)" + full + "; no file was changed"},
        {"twine-gen", "$GEN -o /dev/full good.txt", "/dev/full" + full},
        {"twine-diff", "$DIFF good.rec good.rec >/dev/full", "standard output" + full}}},
  };
  for (const Cause& c : causes) {
    for (const Voice& v : c.voices) {
      SCOPED_TRACE(std::string(c.what) + ": " + v.program);
      // Made anew for each voice, so nothing an earlier command left can enter this one's
      // snapshot.
      ScratchDir dir;
      write_file(dir / "good.rec", pair(pair_label(1, "T", 1, 1)));
      write_file(dir / "good.txt", "pair 1 @ 0 GRID 1 T 1 1 1 0 1\ndata 2\n7 8\n");
      write_file(dir / "bad.rec", "this is a text file, not packed records\n");
      const Files before = folder_files(dir.path());
      // The exec discards ordinary output, but a redirection in the script itself, such as
      // >/dev/full, applies later and wins for that command.
      const test::Run run =
          run_shell("exec >/dev/null; " + v.script, dir.path(),
                    {{"CHAIN", shell_command(TWINE_CHAIN_EXE)},
                     {"DUMP", shell_command(TWINE_DUMP_EXE)},
                     {"SPLIT", shell_command(TWINE_SPLIT_EXE)},
                     {"GEN", shell_command(TWINE_GEN_EXE)},
                     {"DIFF", shell_command(TWINE_DIFF_EXE)}});
      EXPECT_EQ(run.status, c.status) << run.err;
      // Searching backwards from position 0 can match only at the start, so this is a starts-with
      // test.
      EXPECT_EQ(run.err.rfind(v.program + ": " + v.err, 0), 0u) << run.err;
      // Exactly one newline: a second line fails, and so does a message without its line end.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_EQ(run.err.find("unit "), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("quorex"), std::string::npos) << run.err;
      EXPECT_EQ(folder_files(dir.path()), before);
    }
  }
}

}  // namespace
}  // namespace twine::test
