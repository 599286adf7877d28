// Named pipes as units: records larger than a pipe holds and runs of small
// records cross exactly, in both directions, and end of file arrives.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/scratch.h"
#include "unit_fixture.h"

namespace twine::test {
namespace {

constexpr std::int32_t kMiB = 1 << 18;  // words in 1 MiB

// The records every pipe test sends: one larger than a pipe's buffer among
// small ones, and a zero-length one.
std::vector<std::vector<std::int32_t>> payload() {
  std::vector<std::vector<std::int32_t>> records;
  for (int i = 0; i < 5; ++i) records.push_back(counting(2 + i, 10 * i));
  records.push_back(counting(kMiB, 7));
  records.push_back({});
  for (int i = 0; i < 40; ++i) records.push_back(counting(3, -i));
  records.push_back(counting(kMiB + 1, -7));
  records.push_back({4});
  return records;
}

std::string framed(const std::vector<std::vector<std::int32_t>>& records) {
  std::string bytes;
  for (const auto& r : records) bytes += record_words(r);
  return bytes;
}

class PipeTest : public UnitTest {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    // A fault that leaves a pipe waiting must fail the test, not hang it.
    ::alarm(120);
  }
  void TearDown() override {
    ::alarm(0);
    UnitTest::TearDown();
  }

  // Waits for the child and returns its exit status.
  static int finish(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
};

// Starts a child that writes `bytes` into the pipe in pieces that split
// length fields and data, and exits 0 when all went in.
pid_t feed(const std::string& bytes) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  const int fd = ::open("pipe", O_WRONLY);
  if (fd < 0) ::_exit(2);
  std::size_t done = 0;
  std::size_t piece = 1;
  while (done < bytes.size()) {
    const std::size_t n = std::min(piece, bytes.size() - done);
    const ssize_t put = ::write(fd, bytes.data() + done, n);
    if (put <= 0) ::_exit(3);
    done += static_cast<std::size_t>(put);
    piece = piece * 3 + 1;
    if (piece > 300000) piece = 5;
  }
  ::_exit(::close(fd) == 0 ? 0 : 4);
}

TEST_F(PipeTest, ReadsRecordsFedThroughAPipe) {
  const auto records = payload();
  const pid_t pid = feed(framed(records));
  ASSERT_GE(pid, 0);

  ASSERT_EQ(open_data(61, "pipe"), kDone);
  // The run rewinds its inputs before reading: a pipe must allow it.
  ASSERT_EQ(unit_rewind(61, handle_none), kDone);
  std::vector<std::int32_t> buf(kMiB + 2);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    buf[r.size()] = 0x5a5a5a5a;
    ASSERT_EQ(unit_read_words(61, buf.data(), static_cast<std::int32_t>(r.size()),
                              take_errors | take_end),
              kDone)
        << "record " << i;
    ASSERT_TRUE(std::equal(r.begin(), r.end(), buf.begin())) << "record " << i;
    ASSERT_EQ(buf[r.size()], 0x5a5a5a5a);
  }
  EXPECT_EQ(unit_read_words(61, buf.data(), 1, take_errors | take_end), kEndOfFile);
  // Opened for reading, the pipe is read-only to this unit from now on.
  EXPECT_EQ(unit_write_words(61, buf.data(), 1, take_errors), kErrReadOnly);
  EXPECT_EQ(finish(pid), 0);
}

// A pipe cannot seek: records passed over are read and dropped, and the
// records after them arrive whole.
TEST_F(PipeTest, PassesOverRecordsFedThroughAPipe) {
  const auto records = payload();
  const pid_t pid = feed(framed(records));
  ASSERT_GE(pid, 0);
  ASSERT_EQ(open_data(61, "pipe"), kDone);
  std::vector<std::int32_t> buf(kMiB + 2);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto& r = records[i];
    const bool pass = r.size() >= kMiB || i % 3 == 0;
    RecordFrame frame;
    ASSERT_EQ(unit_take_record(61, pass ? nullptr : buf.data(), static_cast<std::int32_t>(r.size()),
                               frame, take_errors | take_end),
              kDone)
        << "record " << i;
    EXPECT_EQ(frame.bytes, 4 * static_cast<std::int64_t>(r.size())) << "record " << i;
    EXPECT_TRUE(frame.lengths_agree);
    if (!pass) {
      ASSERT_TRUE(std::equal(r.begin(), r.end(), buf.begin())) << "record " << i;
    }
  }
  RecordFrame frame;
  EXPECT_EQ(unit_take_record(61, nullptr, 0, frame, take_errors | take_end), kEndOfFile);
  EXPECT_EQ(finish(pid), 0);
}

TEST_F(PipeTest, WritesRecordsDrainedThroughAPipe) {
  const auto records = payload();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The drain reads in small pieces and keeps what it got in a file.
    const int in = ::open("pipe", O_RDONLY);
    const int out = ::open("drained", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0) ::_exit(2);
    char buf[3000];
    for (;;) {
      const ssize_t got = ::read(in, buf, sizeof buf);
      if (got < 0) ::_exit(3);
      if (got == 0) break;
      if (::write(out, buf, static_cast<std::size_t>(got)) != got) ::_exit(4);
    }
    ::_exit(::close(out) == 0 ? 0 : 5);
  }

  ASSERT_EQ(open_data(62, "pipe"), kDone);
  ASSERT_EQ(unit_rewind(62, handle_none), kDone);
  // Singly and two at a time, as the record writer may.
  for (std::size_t i = 0; i < 5; ++i) ASSERT_EQ(write_record(62, records[i]), kDone);
  const WordRecord pair[] = {{records[5].data(), kMiB}, {records[6].data(), 0}};
  ASSERT_EQ(unit_write_records(62, pair, take_errors), kDone);
  for (std::size_t i = 7; i < records.size(); ++i) ASSERT_EQ(write_record(62, records[i]), kDone);
  ASSERT_EQ(unit_endfile(62, take_errors), kDone);
  units_close_all();  // the drain sees end of file

  EXPECT_EQ(finish(pid), 0);
  EXPECT_EQ(read_file("drained"), framed(records));
}

TEST_F(PipeTest, ClosedDrainGivesWriteError) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int in = ::open("pipe", O_RDONLY);
    ::_exit(in < 0 ? 2 : 0);  // goes away without reading
  }
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &old);
  ASSERT_EQ(open_data(63, "pipe"), kDone);
  // More than the pipe holds, so the drain is gone before it all fits.
  EXPECT_EQ(write_record(63, counting(kMiB)), kErrWrite);
  EXPECT_EQ(unit_last_error(63), kErrWrite);
  ::sigaction(SIGPIPE, &old, nullptr);
  EXPECT_EQ(finish(pid), 0);
}

}  // namespace
}  // namespace twine::test
