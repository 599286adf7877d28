// Process services: the argument list, the normal stop and the abort.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "support/child.h"
#include "unit_fixture.h"
#include "unitio/lines.h"
#include "unitio/process.h"

namespace twine::test {
namespace {

// The argument list is checked in the test process itself, while whatever ends the process or
// closes its descriptors runs in a child. The parent then judges the child by its exit status, its
// two output streams and the files it left in the scratch folder. Children that write through
// units restart the unit table first.
class ProcessTest : public UnitTest {};

TEST_F(ProcessTest, ArgumentsAreCutOrBlankFilled) {
  // Static storage outlasts the test, so a pointer that process_start may keep stays valid.
  static std::string program = "./twine";
  static std::string long_arg(200, 'L');
  static std::string short_arg = "b";
  // Marks the last of the 128 characters that fit, so a cut one place short would show.
  long_arg[127] = 'E';
  static char* argv[] = {program.data(), long_arg.data(), short_arg.data(), nullptr};
  process_start(3, argv);

  // The program name is argument 0 and is not counted: three entries give 2.
  EXPECT_EQ(arg_count(), 2);
  char name[512];
  arg_get(0, name);
  EXPECT_EQ(std::string(name, 512), "./twine" + std::string(505, ' '));
  char field[128];
  arg_get(1, field);
  EXPECT_EQ(std::string(field, 128), long_arg.substr(0, 128));
  arg_get(2, field);
  EXPECT_EQ(std::string(field, 128), "b" + std::string(127, ' '));
  for (std::int32_t k : {3, -1, INT32_MIN}) {
    // Filled with 'x' first, so that blanks left by the previous call cannot pass for a result.
    std::string(128, 'x').copy(field, 128);
    arg_get(k, field);
    EXPECT_EQ(std::string(field, 128), std::string(128, ' ')) << k;
  }
}

// Descriptors 0, 1 and 2 left closed by the caller are taken by /dev/null
// at start, so a file opened later never gets one of them.
TEST_F(ProcessTest, ClosedStandardDescriptorsAreOpenedOnDevNull) {
  // Each bit of the number stands for one descriptor to close: 5 closes 0 and 2, and 0 closes
  // none.
  for (int closed = 0; closed < 8; ++closed) {
    SCOPED_TRACE("closed set " + std::to_string(closed));
    const ChildRun run = run_in_child([closed] {
      for (int fd = 0; fd <= 2; ++fd) {
        if (closed & (1 << fd)) ::close(fd);
      }
      static char program[] = "twine";
      static char* argv[] = {program, nullptr};
      process_start(1, argv);
      int wrong = 0;
      for (int fd = 0; fd <= 2; ++fd) {
        if (!(closed & (1 << fd))) continue;
        const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
        char target[64] = {};
        // readlink adds no terminating zero; the zeroed array and the byte held back supply it.
        const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target,
                                     sizeof target - 1);
        const bool on_null = n > 0 && std::string(target) == "/dev/null";
        if (!on_null || mode != (fd == 0 ? O_RDONLY : O_WRONLY)) wrong |= 1 << fd;
      }
      // open returns the lowest free descriptor, so a result above 2 shows that all three are
      // taken. Otherwise the status is 100, apart from the bits in wrong.
      const int next = ::open("next", O_RDWR | O_CREAT, 0600);
      ::_exit(next > 2 ? wrong : 100);
    });
    EXPECT_EQ(run.status, 0);
  }
}

TEST_F(ProcessTest, StopExitsZeroAndWritesNothing) {
  // EXPECT_EXIT matches standard error alone; the next test looks at standard output too.
  EXPECT_EXIT(stop_run(), ::testing::ExitedWithCode(0), ::testing::Eq(""));
}

TEST_F(ProcessTest, StopClosesUnitsLeavingTheirFiles) {
  const ChildRun run = run_in_child([] {
    units_close_all();
    units_start();
    const std::int32_t w[2] = {1, 2};
    // Unit 81 is written without being opened and goes to its default file, which must hold the
    // complete record after the stop.
    unit_write_words(81, w, 2, handle_none);
    stop_run();
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file("zant.81"), record_words({1, 2}));
}

TEST_F(ProcessTest, AbortNoticeGoesToStandardErrorNotTheListing) {
  const ChildRun run = run_in_child([] {
    units_close_all();
    units_start();
    unit_open(6, "listing", UnitForm::formatted, UnitStatus::create_if_missing,
              UnitPosition::at_end, take_errors);
    unit_write_line(6, " BEFORE THE ABORT");
    abort_run();
  });
  EXPECT_EQ(run.status, 134);
  EXPECT_EQ(run.err, "abort: Ostrane Abort Called\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file("listing"), " BEFORE THE ABORT\n");
}

TEST_F(ProcessTest, AbortExits134WithItsNotice) {
  // ExitedWithCode accepts a normal exit, so ending by a signal would fail here.
  EXPECT_EXIT(abort_run(), ::testing::ExitedWithCode(134),
              ::testing::Eq("abort: Ostrane Abort Called\n"));
}

}  // namespace
}  // namespace twine::test
