// Opening many files of one folder while a UnitsFolderKept lives: the
// folder named once, each file as if named in full, every refusal and
// every check as without it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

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

}  // namespace
}  // namespace twine::test
