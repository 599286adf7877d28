// A write that fails is reported with the system's reason on a line of its
// own, after the line that says which write it was; twine-gen leaves no
// new file behind, and refuses a folder as its output.
#include <cerrno>
#include <filesystem>

#include "tools/tool_run.h"

namespace twine::test {
namespace {

const std::string kText = "pair 1 @ 0 GRID 1 T 1 1 1 0 1\ndata 2\n7 8\n";

TEST_F(ToolRun, AFailedWriteNamesTheSystemsReason) {
  write_file(dir / "f", pair(Label{"GRID", 1, "T", 1, 1, 2, 0, 1}));
  const test::Run dumped =
      run_program("bash", {"-c", shell_command(TWINE_DUMP_EXE) + " f > /dev/full"}, dir.path());
  EXPECT_EQ(dumped.status, 38);
  EXPECT_EQ(dumped.err, "twine-dump: standard output: cannot write it: No space left on device; "
                        "make room on its disk and run again\n");

  write_file(dir / "out.rec", "old contents");
  const test::Run full =
      gen({"-o", "out.rec"}, kText, fault_env("write,writev", "*/.out.rec.twine-gen.*", ENOSPC));
  EXPECT_EQ(full.status, 38);
  EXPECT_EQ(full.err, "twine-gen: out.rec: cannot write it: No space left on device; make room "
                      "on its disk and run again\n");
  EXPECT_EQ(read_file(dir / "out.rec"), "old contents");

  const test::Run device = gen({"-o", "/dev/full"}, kText);
  EXPECT_EQ(device.status, 38);
  EXPECT_EQ(device.err, "twine-gen: /dev/full: cannot write it: No space left on device; make "
                        "room on its disk and run again\n");

  std::filesystem::create_directory(dir / "sub");
  const test::Run folder = gen({"-o", "sub"}, kText);
  EXPECT_EQ(folder.status, 30);
  EXPECT_EQ(folder.err, "twine-gen: sub: cannot write it: it is a folder; name a file with -o\n");
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 3u);  // f, out.rec and sub
}

}  // namespace
}  // namespace twine::test
