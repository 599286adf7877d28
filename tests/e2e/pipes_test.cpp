// Pipes and devices work as files: named pipes as input and output, with
// records larger than a pipe holds and with many small pairs, process
// substitution (/dev/fd/N) and /dev/stdout; a pipe that cannot be opened
// ends the run as a file that cannot; one pipe never takes two writers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/listing_text.h"

namespace twine::test {
namespace {

// Feeds bytes into a named pipe from a thread. finish() returns even when
// the program never opened the pipe or stopped reading it.
class FifoWriter {
 public:
  FifoWriter(std::string path, std::string bytes)
      : path_(std::move(path)), bytes_(std::move(bytes)), thread_([this] { feed(); }) {}
  ~FifoWriter() { finish(); }

  void finish() {
    while (!done_) {
      // A reader that comes and goes releases an open still waiting, and
      // makes a write still waiting fail.
      const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  void feed() {
    // A reader that left makes the write fail rather than end the process.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    std::size_t done = 0;
    while (fd >= 0 && done < bytes_.size()) {
      const ssize_t put = ::write(fd, bytes_.data() + done, bytes_.size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    if (fd >= 0) ::close(fd);
    done_ = true;
  }

  std::string path_;
  std::string bytes_;
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

// Collects what a program writes into a named pipe. The reading end is open
// before the program starts, so the program's open never waits.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), thread_([this] { drain(); }) {}
  ~FifoReader() { finish(); }

  // Stops once the program is gone; returns the bytes read.
  const std::string& finish() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return bytes_;
  }
  // A writer opened the pipe and closed it: the reader saw its end of file.
  bool saw_end() const { return saw_end_; }

 private:
  void drain() {
    for (;;) {
      struct pollfd p = {fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, 20);
      if (ready > 0 && (p.revents & POLLIN)) {
        char buf[65536];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
          bytes_.append(buf, static_cast<std::size_t>(n));
          continue;
        }
      }
      if (ready > 0 && (p.revents & POLLHUP)) {
        saw_end_ = true;
        return;
      }
      if (ready == 0 && stop_) return;
    }
  }

  int fd_;
  std::string bytes_;
  bool saw_end_ = false;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// One pair whose data record is 1 MiB, more than a pipe holds.
std::string big_pair(std::int32_t step, std::int32_t aux) {
  Label l = pair_label(step, "T", 1, aux);
  l.dim1 = 1024;
  l.dim2 = 128;
  return pair(l);
}

// A holds the even steps 2..2n, B the odd steps 1..n-1: the output
// alternates B and A, then A alone.
struct ManyPairs {
  std::string a, b, merged;
};
ManyPairs many_pairs(int n) {
  ManyPairs m;
  for (int i = 1; i <= n; ++i) {
    const std::string pa = pair(pair_label(2 * i, "T", 1, 1));
    m.a += pa;
    if (2 * i - 1 < n) {
      const std::string pb = pair(pair_label(2 * i - 1, "T", 1, 2));
      m.b += pb;
      m.merged += pb;
    }
    m.merged += pa;
  }
  return m;
}

TEST(Pipes, NamedPipesAsInputAndOutputCarryEveryByte) {
  struct Data {
    const char* what;
    std::string a, b, merged;
  };
  const ManyPairs many = many_pairs(3000);
  const std::string big = big_pair(1, 1);
  const std::string after = pair(pair_label(2, "T", 1, 2));
  const Data data[] = {
      {"one 1 MiB record", big, after, big + after},
      {"3000 small pairs", many.a, many.b, many.merged},
  };
  ASSERT_GT(many.a.size(), 4u * 65536u);
  for (const Data& d : data) {
    for (const bool input_pipe : {true, false}) {
      for (const bool output_pipe : {true, false}) {
        if (!input_pipe && !output_pipe) continue;
        SCOPED_TRACE(std::string(d.what) + (input_pipe ? ", A a pipe" : "") +
                     (output_pipe ? ", output a pipe" : ""));
        ScratchDir dir;
        write_file(dir / "b", d.b);
        if (input_pipe) {
          ASSERT_EQ(::mkfifo((dir / "a").c_str(), 0600), 0);
        } else {
          write_file(dir / "a", d.a);
        }
        if (output_pipe) {
          ASSERT_EQ(::mkfifo((dir / "c").c_str(), 0600), 0);
        }

        std::unique_ptr<FifoReader> reader;
        if (output_pipe) reader = std::make_unique<FifoReader>(dir / "c");
        std::unique_ptr<FifoWriter> writer;
        if (input_pipe) writer = std::make_unique<FifoWriter>(dir / "a", d.a);

        const test::Run run = run_twine({"a", "b", "c", "lst"}, dir.path());
        if (writer) writer->finish();

        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        const std::string listing = read_file(dir / "lst");
        EXPECT_TRUE(listing.ends_with(kEndBanner)) << listing;
        EXPECT_EQ(listing.find("WARNING"), std::string::npos) << listing;
        if (output_pipe) {
          EXPECT_TRUE(reader->finish() == d.merged) << "merged bytes differ";
          EXPECT_TRUE(reader->saw_end());
        } else {
          EXPECT_TRUE(read_file(dir / "c") == d.merged) << "merged bytes differ";
        }
      }
    }
  }
}

TEST(Pipes, AnOutputPipeNeverWrittenStillReachesItsEnd) {
  ScratchDir dir;
  write_file(dir / "a", "");
  write_file(dir / "b", "");
  ASSERT_EQ(::mkfifo((dir / "c").c_str(), 0600), 0);
  FifoReader reader(dir / "c");
  const test::Run run = run_twine({"a", "b", "c"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(reader.finish(), "");
  EXPECT_TRUE(reader.saw_end());
}

TEST(Pipes, ProcessSubstitutionAndStandardOutputWorkAsFiles) {
  ScratchDir dir;
  const ManyPairs many = many_pairs(1500);
  const std::string big = big_pair(5000, 1);
  write_file(dir / "a", many.a + big);
  write_file(dir / "b", many.b);
  const std::string merged = many.merged + big;
  const std::string tail = counts(1501, 750, 1501, 750) + kEndBanner;

  // Inputs that are /dev/fd/N of pipes from other processes.
  test::Run run = run_shell("$TWINE <(cat a) <(cat b) c", dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.ends_with(tail)) << run.out;
  EXPECT_TRUE(read_file(dir / "c") == merged) << "merged bytes differ";

  // The output on standard output, itself a pipe; the listing in a file.
  run = run_twine({"a", "b", "/dev/stdout", "lst"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out == merged) << "merged bytes differ";
  EXPECT_TRUE(read_file(dir / "lst").ends_with(tail));
}

const std::string kOldResult = "an older result";

// A named pipe is opened at its first read. An open refused then (no read
// permission, the open-file limit) is the open's error, as for a regular
// file, never damage that a merge goes on from: the report, its status, no
// END banner, and the output as it was. A writer waits on the pipe, so a
// program that did open it would get its pairs, and no run can hang.
TEST(Pipes, APipeThatCannotBeOpenedEndsTheRunWithTheOpensReport) {
  struct Case {
    const char* what;
    std::string exe;
    std::vector<std::string> args;
    bool few_files;  // run under `ulimit -n 5` (as the test's own user)
    int status;
    std::string err;  // with {dir} for the scratch folder
    std::string out;
  };
  const std::string echo = echo_out("(a,p,c)") + first_label(1, "T", 1, 1);
  const std::string denied = "quorex: severe (9): permission to access file denied, unit ";
  const Case cases[] = {
      {"twine, a pipe it may not read", TWINE_EXE, {"a", "p", "c"}, false, 9,
       denied + "2, file {dir}/p\n", echo},
      {"twine, no open file left for the pipe", TWINE_EXE, {"a", "p", "c"}, true, 603 % 256,
       "quorex: severe (603): too many open files\n", echo},
      // Checked with the inputs, before the output or the listing is touched.
      {"twine-chain, a pipe it may not read", TWINE_CHAIN_EXE, {"-o", "c", "a", "p", "b"}, false,
       9,
       "twine-chain: p (input 2): cannot open it: Permission denied; check its permissions and "
       "those of its folder\n",
       ""},
      {"twine-dump, a pipe it may not read", TWINE_DUMP_EXE, {"--labels", "p"}, false, 9,
       "twine-dump: p: cannot open it: Permission denied; check its permissions and those of its "
       "folder\n",
       "# file p\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    open_to_everyone(dir.path());
    write_file(dir / "a", pairs_of(2, 1));
    write_file(dir / "b", pairs_of(1, 2));
    write_file(dir / "c", kOldResult);
    ::chmod((dir / "c").c_str(), 0666);
    // Mode 0: readable by no one but root, and the run goes as nobody then.
    ASSERT_EQ(::mkfifo((dir / "p").c_str(), c.few_files ? 0600 : 0), 0);
    FifoWriter writer(dir / "p", pairs_of(1, 2));

    test::Run run;
    if (c.few_files) {
      // Without the run prefix: a memory checker needs open files of its own.
      std::string args;
      for (const std::string& a : c.args) args += " " + a;
      run = run_shell("ulimit -n 5 && exec " + c.exe + args, dir.path());
    } else {
      run = run_checked(c.exe, c.args, dir.path(), {}, As::nobody);
    }
    writer.finish();

    EXPECT_EQ(run.status, c.status);
    std::string err = c.err;
    for (std::size_t at; (at = err.find("{dir}")) != std::string::npos;) {
      err.replace(at, 5, dir.path());
    }
    EXPECT_EQ(run.err, err);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(read_file(dir / "c"), kOldResult);
  }
}

// Two units writing one pipe would mix the merged data into the listing's
// lines: an output on the pipe that takes the listing is refused before
// anything reaches it (twine's binding refusal, or 48 for a file connected
// later). Devices, and standard output once a listing file is named, may
// take the output.
TEST(Pipes, OnePipeTakesTheOutputOrTheListingNotBoth) {
  struct Case {
    std::string script;  // run by bash in the scratch folder
    int status;
    std::string out;     // all that came through the pipe
    std::string err;
    std::string c = kOldResult;  // c afterwards
    std::string lst = "";        // how the listing file ends, when there is one
  };
  const std::string chain_end = "0--------  END  TWINE-CH" + std::string(72, '-') + "       0\n";
  const std::string merged = pairs_of(2, 1);
  const std::string labels = first_label(1, "T", 1, 1) + first_label(1, "T", 1, 2);
  const std::string in_use =
      "quorex: severe (48): file already in use by another unit, unit 3, file /dev/stdout\n";
  const std::string status = "; exit ${PIPESTATUS[0]}";
  const Case cases[] = {
      {"$TWINE a b /dev/stdout | cat" + status, 134, star_banner("JCLPNT", -4), kAbortNotice},
      {"ZANT3=/dev/stdout $TWINE a b | cat" + status, 48, echo_out("(a,b)") + labels, in_use},
      {"$CHAIN -o /dev/stdout a b | cat" + status, 48, "",
       "twine-chain: /dev/stdout (the output): will not use it: it is the same pipe as standard "
       "output, which the run writes, where the listing goes; name a listing file with -l\n"},
      {"$CHAIN -o /dev/stdout -l lst a b | cat" + status, 0, merged, "", kOldResult, chain_end},
      {"$TWINE a b /dev/stdout lst >c", 0, "", "", merged, kEndBanner},
      {"$TWINE a b /dev/null >/dev/null", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ScratchDir dir;
    write_file(dir / "a", pairs_of(2, 1));
    write_file(dir / "b", pairs_of(1, 2));
    write_file(dir / "c", kOldResult);

    const test::Run run = run_shell(c.script, dir.path(), {{"CHAIN", shell_command(TWINE_CHAIN_EXE)}});

    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.out == c.out) << run.out;
    // The listing's standard output is named by the run's process number.
    EXPECT_EQ(std::regex_replace(run.err, std::regex("/proc/[0-9]+/"), "/proc/N/"), c.err);
    EXPECT_EQ(read_file(dir / "c"), c.c);
    EXPECT_EQ(file_exists(dir / "lst"), !c.lst.empty());
    if (!c.lst.empty()) {
      EXPECT_TRUE(read_file(dir / "lst").ends_with(c.lst)) << read_file(dir / "lst");
    }
  }
}

}  // namespace
}  // namespace twine::test
