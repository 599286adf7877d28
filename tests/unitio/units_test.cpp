// The unit table: opening and its error numbers, default connections,
// read-only fallback, rewinding, and moving the listing unit to a file.
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "support/child.h"
#include "unit_fixture.h"
#include "unitio/lines.h"
#include "unitio/process.h"

namespace twine::test {
namespace {

using ::testing::Eq;
using ::testing::ExitedWithCode;

// Adds nothing to UnitTest; it only gives the plain tests a suite of their own, apart from the
// parameterised OpenErrorTest.
class UnitsTest : public UnitTest {};

// One row of the error table. `what` ends up in the test's name, so it must be unique and hold
// only letters, digits and underscores; `expected` is both what the open returns and what the unit
// remembers as its last error.
struct OpenCase {
  const char* what;
  std::string name;
  UnitStatus status;
  Outcome expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OpenCase. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.what; }

class OpenErrorTest : public UnitTest, public ::testing::WithParamInterface<OpenCase> {};

// Each case makes one failing open on unit 41 and checks the number twice: as the return value and
// as the stored last error.
TEST_P(OpenErrorTest, MapsTheSystemError) {
  // Gives the "plain/x" cases a regular file in the place of a folder; the other cases do not use
  // it.
  write_file("plain", "x");
  const OpenCase& c = GetParam();
  // take_errors makes the call return the number. With handle_none a failure would end the
  // process, as the exit tests below rely on.
  EXPECT_EQ(unit_open(41, c.name, UnitForm::unformatted, c.status, UnitPosition::at_start,
                      take_errors),
            c.expected);
  EXPECT_EQ(unit_last_error(41), c.expected);
  // A failed open creates nothing.
  EXPECT_FALSE(file_exists("missing"));
}

// The same bad path appears with both statuses where the result must not depend on them:
// "missing/x" is not found and "plain/x" is a bad name either way. The 300-character name is over
// the 255 bytes that common Linux file systems allow for one component. The lambda turns `what`
// into the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(
    Errno, OpenErrorTest,
    ::testing::Values(
        OpenCase{"missing_file", "absent", UnitStatus::must_exist, kErrNotFound},
        OpenCase{"missing_folder", "missing/x", UnitStatus::create_if_missing, kErrNotFound},
        OpenCase{"missing_folder_must_exist", "missing/x", UnitStatus::must_exist, kErrNotFound},
        OpenCase{"directory", ".", UnitStatus::create_if_missing, kErrOpen},
        OpenCase{"through_regular_file", "plain/x", UnitStatus::create_if_missing, kErrName},
        OpenCase{"through_regular_file_must_exist", "plain/x", UnitStatus::must_exist, kErrName},
        OpenCase{"name_too_long", std::string(300, 'n'), UnitStatus::create_if_missing, kErrName},
        OpenCase{"empty_name", "", UnitStatus::create_if_missing, kErrName},
        OpenCase{"blank_name", "    ", UnitStatus::create_if_missing, kErrName}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.what); });

TEST_F(UnitsTest, SocketOpenGivesNoSuchDevice) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // The link under /proc names the socket by path. Linux refuses to open a socket that way with
  // ENXIO, which is the system error wanted here.
  const std::string name = "/proc/self/fd/" + std::to_string(pair[0]);
  EXPECT_EQ(open_data(42, name), kErrNoDevice);
  ::close(pair[0]);
  ::close(pair[1]);
}

TEST_F(UnitsTest, NamesAreTrimmedAndReportedWithFullPath) {
  EXPECT_EQ(open_data(43, "  spaced.bin  "), kDone);
  EXPECT_TRUE(file_exists("spaced.bin"));
  // The message must show the trimmed name as a full path, although the call passed a relative one
  // with blanks. The exit status is the error number itself, 29, and Eq compares the whole error
  // output, so one extra line would fail the test.
  EXPECT_EXIT(unit_open(44, " absent ", UnitForm::unformatted, UnitStatus::must_exist,
                        UnitPosition::at_start, handle_none),
              ExitedWithCode(29),
              Eq("quorex: severe (29): file not found, unit 44, file " + full("absent") + "\n"));
}

TEST_F(UnitsTest, NewFileGetsMode0666UnderTheUmask) {
  // The umask belongs to the whole process, so it is put back before the ASSERT below, which could
  // leave the test early.
  const mode_t old = ::umask(022);
  EXPECT_EQ(open_data(45, "new.bin"), kDone);
  ::umask(old);
  struct stat st {};
  ASSERT_EQ(::stat("new.bin", &st), 0);
  // 0666 with the bits of 022 removed is 0644; the mask 0777 drops the file type bits that stat
  // also returns.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(UnitsTest, DefaultConnectionUsesZantFileInCurrentFolder) {
  // Unit 46 is not opened first: the write itself makes the connection and creates the file named
  // after the unit number.
  EXPECT_EQ(write_record(46, {1, 2}), kDone);
  EXPECT_EQ(read_file("zant.46"), record_words({1, 2}));
}

TEST_F(UnitsTest, DefaultConnectionFollowsItsVariable) {
  // The blanks around the value are deliberate: they must be dropped just as they are from a name
  // given to an open.
  EnvVar var("ZANT47", "  named.bin ");
  EXPECT_EQ(write_record(47, {3}), kDone);
  EXPECT_EQ(read_file("named.bin"), record_words({3}));
  EXPECT_FALSE(file_exists("zant.47"));
}

// Reading through a default connection never creates the file, unlike writing. Each step uses a
// fresh unit number, so that no earlier connection affects it.
TEST_F(UnitsTest, DefaultConnectionForReadingNeedsTheFile) {
  std::int32_t w = 0;
  EXPECT_EQ(unit_read_words(48, &w, 1, take_errors | take_end), kErrNotFound);
  EXPECT_FALSE(file_exists("zant.48"));
  // take_end covers only the end of the file, so a missing file still ends the process with 29.
  EXPECT_EXIT(unit_read_words(49, &w, 1, take_end), ExitedWithCode(29),
              Eq("quorex: severe (29): file not found, unit 49, file " + full("zant.49") + "\n"));
  // The file is in place before unit 50 is first used, so the same read that failed for unit 48
  // now connects and succeeds.
  write_file("zant.50", record_words({5}));
  EXPECT_EQ(unit_read_words(50, &w, 1, take_errors | take_end), kDone);
  EXPECT_EQ(w, 5);
}

TEST_F(UnitsTest, CloseLeavesTheFileAndTheUnitWithoutConnection) {
  ASSERT_EQ(open_data(44, "closed.bin"), kDone);
  ASSERT_EQ(write_record(44, {1, 2}), kDone);
  EXPECT_EQ(unit_close(44, handle_none), kDone);
  // A closed unit reports position 0, although a record had been written through it.
  EXPECT_EQ(unit_position(44), 0);
  EXPECT_EQ(read_file("closed.bin"), record_words({1, 2}));
  // Closing again, or a unit never connected, is no error.
  EXPECT_EQ(unit_close(44, handle_none), kDone);
  EXPECT_EQ(unit_close(45, handle_none), kDone);
}

TEST_F(UnitsTest, RewindOfUnconnectedUnitCreatesNothing) {
  EXPECT_EQ(unit_rewind(51, handle_none), kDone);
  EXPECT_EQ(unit_endfile(51, handle_none), kDone);
  // The folder being empty shows that neither call made a default file such as zant.51.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  std::int32_t w = 0;
  // The read still has to look for the file and fails, so the two calls above did not leave the
  // unit connected.
  EXPECT_EQ(unit_read_words(51, &w, 1, take_errors | take_end), kErrNotFound);
}

TEST_F(UnitsTest, RewindAtStartLeavesATerminalAlone) {
  // A terminal cannot seek: rewinding a unit that has not moved must not try.
  int master = -1, slave = -1;
  char name[256] = {};
  // openpty stores the path of the slave side in `name`, which lets the unit open the terminal
  // like any named file.
  if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal";
  EXPECT_EQ(open_data(52, name), kDone);
  EXPECT_EQ(unit_rewind(52, take_errors), kDone);
  EXPECT_EQ(unit_rewind(52, take_errors), kDone);
  EXPECT_EQ(write_record(52, {1}), kDone);
  // The unit lets go of the terminal while the master is still open, since writing to a slave
  // whose master is gone fails.
  units_close_all();
  ::close(slave);
  ::close(master);
}

TEST_F(UnitsTest, OpeningTheSameFileAgainKeepsThePosition) {
  write_file("in.bin", record_words({1}) + record_words({2}));
  ASSERT_EQ(open_data(53, "in.bin"), kDone);
  std::int32_t w = 0;
  ASSERT_EQ(unit_read_words(53, &w, 1, take_errors | take_end), kDone);
  // The other spelling must be recognised as the same file. A fresh open at the start would make
  // the next read return 1 again instead of 2.
  ASSERT_EQ(open_data(53, "./in.bin"), kDone);
  ASSERT_EQ(unit_read_words(53, &w, 1, take_errors | take_end), kDone);
  EXPECT_EQ(w, 2);
}

TEST_F(UnitsTest, OpeningAnotherFileLeavesTheFirstAsItWas) {
  ASSERT_EQ(open_data(54, "first.bin"), kDone);
  ASSERT_EQ(write_record(54, {1}), kDone);
  // Opening a second file on a connected unit drops the first connection without an explicit
  // close; the first file must keep its record and gain nothing.
  ASSERT_EQ(open_data(54, "second.bin"), kDone);
  ASSERT_EQ(write_record(54, {2}), kDone);
  EXPECT_EQ(read_file("first.bin"), record_words({1}));
  EXPECT_EQ(read_file("second.bin"), record_words({2}));
}

TEST_F(UnitsTest, FileWrittenByOneUnitCannotBeBoundToAnother) {
  write_file("in.bin", record_words({1}));
  // The declared roles decide the outcome: 57 and 58 read and may share a file, while 59 writes
  // and may not join them.
  unit_declare_role(57, UnitRole::reads);
  unit_declare_role(58, UnitRole::reads);
  unit_declare_role(59, UnitRole::writes);
  ASSERT_EQ(open_data(57, "in.bin"), kDone);
  EXPECT_EQ(open_data(58, "./in.bin"), kDone) << "two readers may share a file";
  // The query gives the answer in advance without opening anything; the real open on the next line
  // must agree with it.
  EXPECT_TRUE(unit_open_would_conflict(59, "in.bin", UnitForm::unformatted, UnitPosition::at_start));
  EXPECT_EQ(open_data(59, "in.bin"), kErrInUse);
  // The refusal has to come before the file is touched, so the record is still whole.
  EXPECT_EQ(read_file("in.bin"), record_words({1}));
  EXPECT_FALSE(unit_open_would_conflict(59, "out.bin", UnitForm::unformatted, UnitPosition::at_start));
  ASSERT_EQ(open_data(59, "out.bin"), kDone);
  // Unit 60 has no role declared in this test, and it still may not join a file that unit 59
  // writes.
  EXPECT_TRUE(unit_open_would_conflict(60, "out.bin", UnitForm::unformatted, UnitPosition::at_start))
      << "a file being written is taken";
  EXPECT_FALSE(unit_open_would_conflict(59, "out.bin", UnitForm::unformatted, UnitPosition::at_start))
      << "the same unit again is no conflict";

  // Two text units may share a file (a listing and the error unit in one log).
  unit_declare_role(61, UnitRole::writes);
  ASSERT_EQ(unit_open(61, "log.txt", UnitForm::formatted, UnitStatus::create_if_missing,
                      UnitPosition::at_end, take_errors),
            kDone);
  ASSERT_EQ(unit_write_line(61, "first"), kDone);
  // Sharing needs both units to be formatted and the newcomer to start at the end. The next two
  // checks change one condition each, and each change makes a conflict.
  EXPECT_FALSE(unit_open_would_conflict(62, "log.txt", UnitForm::formatted, UnitPosition::at_end));
  EXPECT_TRUE(unit_open_would_conflict(62, "log.txt", UnitForm::formatted, UnitPosition::at_start))
      << "a text unit writing from its own offset would write over the other's lines";
  EXPECT_TRUE(unit_open_would_conflict(62, "log.txt", UnitForm::unformatted, UnitPosition::at_end));
}

// A pipe or a socket is one stream with no offset: nothing on it can be
// overwritten, but two units writing it would mix their bytes. Only the
// second writer is refused; readers, text units adding lines, idle units
// and devices share.
TEST_F(UnitsTest, AStreamTakesOneWriter) {
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  unit_declare_role(63, UnitRole::writes);
  unit_declare_role(64, UnitRole::writes);
  unit_declare_role(65, UnitRole::reads);
  unit_declare_role(66, UnitRole::idle);
  // No other process holds the pipe. A plain open for writing alone would wait for a reader, so
  // this open must succeed without a partner.
  ASSERT_EQ(open_data(63, "pipe"), kDone);
  EXPECT_EQ(open_data(64, "./pipe"), kErrInUse);
  EXPECT_EQ(open_data(65, "pipe"), kDone) << "a reader adds nothing to the stream";
  EXPECT_EQ(open_data(66, "pipe"), kDone) << "an idle unit conflicts with nothing";

  ASSERT_EQ(::mkfifo("log", 0600), 0);
  // Both units write and start at at_start, which would be a conflict on a regular file; on a
  // stream the starting position does not matter for text.
  for (std::int32_t unit : {67, 68}) {
    unit_declare_role(unit, UnitRole::writes);
    EXPECT_EQ(unit_open(unit, "log", UnitForm::formatted, UnitStatus::create_if_missing,
                        UnitPosition::at_start, take_errors),
              kDone)
        << "lines go to a stream whole, at its end";
  }
  // Unit 64 is a writer of unformatted data, so it may not join the two text writers.
  EXPECT_TRUE(unit_open_would_conflict(64, "log", UnitForm::unformatted, UnitPosition::at_start));

  // Unit 64 is free for this open because its attempt on the pipe was refused. Three units then
  // hold the device at once, two of them declared writers.
  EXPECT_EQ(open_data(64, "/dev/null"), kDone);
  EXPECT_EQ(open_data(69, "/dev/null"), kDone);
  unit_declare_role(70, UnitRole::writes);
  EXPECT_EQ(open_data(70, "/dev/null"), kDone) << "a device keeps nothing";
}

// Standard output may be a socket (a program started by a service
// manager): an output named /dev/stdout would write into the listing's
// stream. Without the refusal the open would fail with 42 instead.
TEST_F(UnitsTest, AnOutputOnTheSocketOfTheListingIsRefused) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // Descriptor 1 is replaced in a child process, so the test program keeps its own standard
  // output.
  const ChildRun run = run_in_child([&] {
    ::dup2(pair[0], 1);
    // The table is closed and started again after descriptor 1 has changed, so that unit 6 is set
    // up on the socket.
    units_close_all();
    units_start();
    unit_declare_role(6, UnitRole::writes);
    unit_declare_role(3, UnitRole::writes);
    ::_exit(open_data(3, "/dev/stdout"));
  });
  ::close(pair[0]);
  ::close(pair[1]);
  // The child exits with the result of its open, so the status is the error number.
  EXPECT_EQ(run.status, kErrInUse);
}

TEST_F(UnitsTest, FileThatCannotBeWrittenIsOpenedReadOnly) {
  write_file("locked.bin", record_words({1, 2}) + record_words({3}));
  // The immutable attribute stops root as well, whom permission bits would not. Setting it takes
  // privilege and support from the file system, hence the skip.
  Immutable lock("locked.bin");
  if (!lock.ok()) GTEST_SKIP() << "the immutable attribute cannot be set here";

  // Opening in a child lets the test capture the error output and show that the fallback is
  // silent.
  const ChildRun opened = run_in_child([] {
    units_close_all();
    units_start();
    std::exit(unit_open(55, "locked.bin", UnitForm::unformatted, UnitStatus::create_if_missing,
                        UnitPosition::at_start, handle_none));
  });
  EXPECT_EQ(opened.status, 0);
  EXPECT_EQ(opened.err, "") << "no diagnostic for the read-only fallback";

  // The child's connection ended with the child, so the file is opened again here for the reads
  // and the refused writes.
  ASSERT_EQ(open_data(55, "locked.bin"), kDone);
  std::int32_t w[2] = {};
  EXPECT_EQ(unit_read_words(55, w, 2, take_errors | take_end), kDone);
  EXPECT_EQ(w[1], 2);
  EXPECT_EQ(write_record(55, {9}), kErrReadOnly);
  EXPECT_EQ(unit_write_line(55, "text", take_errors), kErrReadOnly);
  EXPECT_EQ(unit_endfile(55, take_errors), kErrReadOnly) << "cutting the file is a write too";
  // take_end does not cover a refused write, so the process ends with 47 and names the file by its
  // full path.
  EXPECT_EXIT(unit_write_words(55, w, 1, take_end), ExitedWithCode(47),
              Eq("quorex: severe (47): write to READONLY file, unit 55, file " +
                 full("locked.bin") + "\n"));
  EXPECT_EQ(read_file("locked.bin"), record_words({1, 2}) + record_words({3}));
}

TEST_F(UnitsTest, CreatingInALockedFolderReportsTheRefusal) {
  std::filesystem::create_directory("sealed");
  // Here the folder is locked, not a file: an immutable folder accepts no new entries.
  Immutable lock("sealed");
  if (!lock.ok()) GTEST_SKIP() << "the immutable attribute cannot be set here";
  // The refusal is EPERM, an ordinary open failure; the read-only retry's
  // "no such file" must not replace it.
  EXPECT_EQ(open_data(56, "sealed/new.bin"), kErrOpen);
  EXPECT_FALSE(file_exists("sealed/new.bin"));
}

TEST_F(UnitsTest, ListingUnitMovesToAFileAndStaysThere) {
  write_file("listing", "OLD\n");
  const ChildRun run = run_in_child([] {
    units_close_all();
    units_start();
    unit_write_line(6, "ON STANDARD OUTPUT");
    // Status 3 sets a failed open apart from the normal end, which gives 0. at_end keeps the old
    // line of the file in front of the new ones.
    if (unit_open(6, "listing", UnitForm::formatted, UnitStatus::create_if_missing,
                  UnitPosition::at_end, take_errors) != kDone) {
      std::exit(3);
    }
    unit_write_line(6, "IN THE FILE");
    // An empty line must still write its newline; it is the blank line in the expected text.
    unit_write_line(6, "");
    unit_write_line(6, "LAST");
    stop_run();
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "ON STANDARD OUTPUT\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file("listing"), "OLD\nIN THE FILE\n\nLAST\n");
}

TEST_F(UnitsTest, StandardUnitsFollowTheirVariables) {
  const ChildRun run = run_in_child([] {
    ::setenv("ZANT6", "six.txt", 1);
    ::setenv("ZANT0", "zero.txt", 1);
    // The table is restarted after the variables are set, so the standard units are connected by
    // the new names.
    units_close_all();
    units_start();
    unit_write_line(6, "LISTING");
    abort_run();
  });
  EXPECT_EQ(run.status, 134);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file("six.txt"), "LISTING\n");
  // The abort message goes through unit 0, so it follows that unit's variable into the file
  // instead of the error stream.
  EXPECT_EQ(read_file("zero.txt"), "abort: Ostrane Abort Called\n");
}

TEST_F(UnitsTest, FailedListingWriteNamesTheStandardStream) {
  // Every write to /dev/full fails for lack of space. Unit 6 was given no file name, so the
  // message names the descriptor's path under /proc; the process number in it varies, which is why
  // a pattern is used. If the write raised no error, the block would run to its end and the check
  // would fail.
  EXPECT_EXIT(
      {
        const int full_device = ::open("/dev/full", O_WRONLY);
        ::dup2(full_device, 1);
        units_close_all();
        units_start();
        unit_write_line(6, "NO ROOM");
      },
      ExitedWithCode(38),
      ::testing::ContainsRegex(
          "^quorex: severe \\(38\\): error during write, unit 6, file /proc/[0-9]+/fd/1\n$"));
}

TEST_F(UnitsTest, StandardStreamsAreNotClosedOrCut) {
  // The standard units survive units_close_all and come back with
  // units_start: standard output still takes the listing afterwards.
  const ChildRun run = run_in_child([] {
    units_close_all();
    units_start();
    unit_write_line(6, "ONE");
    units_close_all();
    units_start();
    // If standard output is a regular file, really moving or cutting it here would lose ONE or let
    // TWO write over it. Both calls must leave the stream as it is.
    unit_rewind(6, handle_none);
    unit_endfile(6, handle_none);
    unit_write_line(6, "TWO");
    stop_run();
  });
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "ONE\nTWO\n");
}

}  // namespace
}  // namespace twine::test
