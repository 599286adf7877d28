// Opening many files of one folder while a UnitsFolderKept lives: the
// folder named once, each file as if named in full, every refusal and
// every check as without it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/child.h"
#include "support/scratch.h"
#include "unit_fixture.h"

namespace twine::test {
namespace {

class KeptFolderTest : public UnitTest {};

TEST_F(KeptFolderTest, FilesOfOneFolderOpenAsNamedInFull) {
  std::filesystem::create_directories("sub/deeper");
  std::filesystem::create_directories("other");
  for (const char* name : {"sub/a.bin", "sub/b.bin", "sub/deeper/c.bin", "other/d.bin"}) {
    write_file(name, record_words({static_cast<std::int32_t>(std::string(name).size())}));
  }
  write_file("sub/plain", "x");
  ASSERT_EQ(::mkfifo("sub/pipe", 0600), 0);
  unit_declare_role(70, UnitRole::writes);

  const UnitsFolderKept folder;
  const struct {
    const char* name;
    Outcome expected;
  } cases[] = {
      {"sub/a.bin", kDone},          // the first name of the folder
      {"sub/b.bin", kDone},          // the second: looked up from the folder kept
      {"sub/missing.bin", kErrNotFound},
      {"sub/plain/x", kErrName},     // through a regular file
      {"sub/pipe", kDone},           // a pipe, opened only at its first read
      {"sub/a.bin", kDone},          // the file a unit already reads, on another unit
      {"sub/deeper/c.bin", kDone},   // another folder part
      {"sub/deeper/c.bin", kDone},
      {"other/d.bin", kDone},
      {"sub/", kErrOpen},            // a folder
      {"missing/a.bin", kErrNotFound},
      {"missing/b.bin", kErrNotFound},
  };
  std::int32_t unit = 71;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unit_declare_role(unit, UnitRole::reads);
    EXPECT_EQ(open_data(unit, c.name, UnitStatus::must_exist), c.expected);
    EXPECT_EQ(unit_full_path(c.name), full(c.name));
    if (c.expected == kDone && std::string(c.name).ends_with(".bin")) {
      std::int32_t w = 0;
      ASSERT_EQ(unit_read_words(unit, &w, 1, take_errors), kDone);
      EXPECT_EQ(w, static_cast<std::int32_t>(std::string(c.name).size()));
    }
    ++unit;
  }
  // Nobody holds the pipe's reading end: a writer that may not wait is
  // refused.
  const int writer = ::open("sub/pipe", O_WRONLY | O_NONBLOCK);
  EXPECT_EQ(writer, -1);
  EXPECT_EQ(errno, ENXIO);
  if (writer >= 0) ::close(writer);
  // A file that a unit reads is refused to a unit that would write it,
  // named through the folder kept as through any other name.
  EXPECT_EQ(open_data(70, "sub/b.bin"), kErrInUse);
  EXPECT_EQ(open_data(70, "sub/new.bin"), kDone);
  EXPECT_TRUE(file_exists("sub/new.bin"));
}

// With one descriptor left, the folder kept would take it from the file:
// the open gives the folder back and names the file in full.
TEST_F(KeptFolderTest, TheLastDescriptorGoesToTheFileNotTheFolder) {
  std::filesystem::create_directories("sub");
  write_file("sub/a.bin", record_words({1}));
  write_file("sub/b.bin", record_words({2}));
  const ChildRun run = run_in_child([] {
    const UnitsFolderKept folder;
    unit_declare_role(80, UnitRole::reads);
    unit_declare_role(81, UnitRole::reads);
    if (open_data(80, "sub/a.bin", UnitStatus::must_exist) != kDone) ::_exit(10);
    const int lowest_free = ::dup(0);
    ::close(lowest_free);
    rlimit one_more{};
    if (::getrlimit(RLIMIT_NOFILE, &one_more) != 0) ::_exit(11);
    one_more.rlim_cur = static_cast<rlim_t>(lowest_free + 1);
    if (::setrlimit(RLIMIT_NOFILE, &one_more) != 0) ::_exit(11);
    if (open_data(81, "sub/b.bin", UnitStatus::must_exist) != kDone) ::_exit(12);
    std::int32_t w = 0;
    ::_exit(unit_read_words(81, &w, 1, take_errors) == kDone && w == 2 ? 0 : 13);
  });
  EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
}  // namespace twine::test
