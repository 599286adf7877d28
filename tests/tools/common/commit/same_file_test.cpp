// twine-dump and twine-gen refuse to write standard output into a file they
// read, under any name, before anything is written: both files stay as they
// were.
#include <filesystem>

#include "e2e/listing_text.h"
#include "tools/tool_run.h"

namespace twine::test {
namespace {

TEST_F(ToolRun, StandardOutputThatIsAnInputIsRefused) {
  const std::string rec = pair({"GRID", 1, "A", 1, 2, 2, 0, 1});
  const std::string text = "pair 1 @ 0 GRID 1 T 1 1 1 0 1\ndata 2\n7 8\n";
  const std::string dump_exe = shell_command(TWINE_DUMP_EXE);
  const std::string gen_exe = shell_command(TWINE_GEN_EXE);
  const std::string dump_remedy = ": will not use it: it is the file standard output goes to, "
                                  "which the run would write into; send standard output to "
                                  "another file\n";
  const std::string gen_remedy = dump_remedy.substr(0, dump_remedy.size() - 1) +
                                 ", or name one with -o\n";
  struct Case {
    std::string command;  // run by bash in the scratch folder
    std::string err;
  } cases[] = {
      {dump_exe + " d.rec >>d.rec", "twine-dump: d.rec" + dump_remedy},
      {dump_exe + " --check d.rec 1<>d.rec", "twine-dump: d.rec" + dump_remedy},
      // Any of the files, under another name.
      {dump_exe + " --labels other.rec soft.rec >>d.rec", "twine-dump: soft.rec" + dump_remedy},
      {dump_exe + " other.rec - <hard.rec >>d.rec", "twine-dump: standard input" + dump_remedy},
      {gen_exe + " t.txt >>t.txt", "twine-gen: t.txt" + gen_remedy},
      {gen_exe + " <t.txt >>t.txt", "twine-gen: standard input" + gen_remedy},
      {gen_exe + " soft.txt 1<>t.txt", "twine-gen: soft.txt" + gen_remedy},
  };
  write_file(dir / "d.rec", rec);
  write_file(dir / "other.rec", rec);
  write_file(dir / "t.txt", text);
  std::filesystem::create_hard_link(dir / "d.rec", dir / "hard.rec");
  std::filesystem::create_symlink("d.rec", dir / "soft.rec");
  std::filesystem::create_symlink("t.txt", dir / "soft.txt");
  const Files before = folder_files(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const test::Run run = run_program("bash", {"-c", c.command}, dir.path());
    EXPECT_EQ(run.status, 48);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(folder_files(dir.path()), before);
  }
  // Standard output on another file is written as ever.
  const test::Run fine = run_program("bash", {"-c", dump_exe + " d.rec >>out"}, dir.path());
  EXPECT_EQ(fine.status, 0) << fine.err;
  EXPECT_EQ(read_file(dir / "out").rfind("# file d.rec\n", 0), 0u);
}

}  // namespace
}  // namespace twine::test
