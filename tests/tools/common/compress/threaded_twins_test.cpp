// The threaded reading and writing of compressed files held to their plain
// twins: decoded ahead by workers, a file gives the same pairs, the same
// damage with the same reason at the same pair, the same end and the same
// failed read as when decoded on the unit's thread, at every cut, flipped
// byte and failed read tried; encoded and written behind the unit, the
// same bytes reach the file, and a write the system refuses is the unit's
// failed write with the system's reason. So for a plain file written
// behind, which also holds every byte written once the unit's bytes are
// handed over before a report.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "tools/common/compress/decode_ahead.h"
#include "tools/common/compress/encoder.h"
#include "tools/common/compress/stream_filters.h"
#include "tools/common/compress/write_behind.h"
#include "tools/common/pairs/pair_scan.h"
#include "unitio/framing.h"
#include "unitio/gather.h"
#include "unitio/stream_filter.h"
#include "unitio/units.h"

namespace twine::test {
namespace {

constexpr std::int32_t kUnit = 41;
constexpr std::size_t kSmallReads = 4096;

// Pairs of several sizes, some data records larger than a small read.
std::string plain_pairs() {
  std::string plain;
  for (int i = 1; i <= 150; ++i) {
    plain += pair({"GRID", i, "T", i % 7, 1 + (i * 37) % 600, 1, 0, 1});
  }
  return plain;
}

std::string compressed(Compression c, const std::string& plain, int threads = 0) {
  std::string out;
  auto sink = [](void* to, const unsigned char* bytes, std::size_t n) {
    static_cast<std::string*>(to)->append(reinterpret_cast<const char*>(bytes), n);
    return true;
  };
  // Two streams one after the other: the second frame, member or stream
  // is read on from the first.
  for (const std::size_t half : {std::size_t{0}, plain.size() / 2}) {
    auto e = Encoder::make({c, 1}, threads, sink, &out);
    const std::size_t n = half == 0 ? plain.size() / 2 : plain.size() - half;
    EXPECT_TRUE(e->write(reinterpret_cast<const unsigned char*>(plain.data() + half), n));
    EXPECT_TRUE(e->finish());
  }
  return out;
}

// Everything a reader of the unit sees, scan after scan: each pair's
// offset, then how the scans ended, the damage the unit tells, the errno
// of a failed read, the unit's position and the file's bytes read.
std::string scans(std::int32_t unit) {
  static std::int32_t buf[1 << 14];
  std::string seen;
  Scan s = scan_pair(unit, buf, 1 << 14);
  for (; s.status == ScanStatus::pair; s = scan_pair(unit, buf, 1 << 14)) {
    seen += std::to_string(s.offset) + " ";
  }
  seen += "| status " + std::to_string(static_cast<int>(s.status)) + " at " +
          std::to_string(s.offset) + ": " + s.damage + " | " + unit_stream_damage(unit);
  if (s.status == ScanStatus::failed) seen += " | errno " + std::to_string(unit_last_errno(unit));
  seen += " | " + std::to_string(unit_position(unit)) + " " +
          std::to_string(unit_file_bytes_read(unit)) + " " +
          std::string(unit_read_filter_method(unit));
  return seen;
}

// How the bytes reach the unit: a regular file, or a socket that gives
// them and then fails the next read (its peer gone with bytes unread).
enum class Source { file, reset_socket };

// The scans of `bytes` through the threaded filter (`ahead`) or its twin;
// with `begun`, a file's first read only begun before the scans, as a
// merge begins all its inputs before it reads any.
std::string read_through(bool ahead, const std::string& bytes, Source source,
                         std::size_t read_ahead, const std::string& path, bool begun = false) {
  units_close_all();
  units_start();
  // A unit number per read size: a unit keeps the read-ahead it was given.
  const std::int32_t unit = kUnit + (read_ahead == kSmallReads ? 1 : 0);
  const std::int32_t units[] = {unit};
  units_set_read_ahead(units, read_ahead);
  if (ahead) {
    read_compressed(unit);
  } else {
    read_compressed_in_turn(unit);
  }
  if (source == Source::file) {
    write_file(path, bytes);
    EXPECT_EQ(unit_open(unit, path, UnitForm::unformatted, UnitStatus::must_exist,
                        UnitPosition::at_start, take_errors),
              kDone);
    if (begun) unit_read_ahead_begin(unit, take_errors | take_end);
    const std::string seen = scans(unit);
    unit_close(unit, take_errors);
    return seen;
  }
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const int size = 1 << 20;
  ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(::write(fds[0], "x", 1), 1);
  ::close(fds[1]);
  EXPECT_EQ(unit_attach(unit, fds[0], UnitForm::unformatted, take_errors), kDone);
  const std::string seen = scans(unit);
  unit_close(unit, take_errors);
  ::close(fds[0]);
  return seen;
}

class ThreadedTwins : public ::testing::TestWithParam<Compression> {
 protected:
  void TearDown() override {
    set_decode_ahead_share(kAheadShare);
    units_close_all();
    units_start();
  }
  ScratchDir dir;
};

TEST_P(ThreadedTwins, DecodedAheadEveryCutFlipAndFailedReadReadsAsInTurn) {
  const std::string plain = plain_pairs();
  const std::string whole = compressed(GetParam(), plain);
  ASSERT_GT(whole.size(), 64u);
  ASSERT_GT(plain.size(), 20 * kSmallReads);
  // Rings of three small blocks go round many times; the default ones
  // hold the whole file.
  set_decode_ahead_share(3 * kSmallReads);
  std::vector<std::size_t> at = {0, 5, 16, 17, 40, whole.size() / 2, whole.size() / 2 + 1,
                                 whole.size() - 5, whole.size() - 1, whole.size()};
  for (std::size_t k = 1; k < 16; ++k) at.push_back(whole.size() * k / 16);
  std::size_t damaged = 0;
  for (const std::size_t read_ahead : {kSmallReads, std::size_t{128} << 10}) {
    for (const std::size_t cut : at) {
      struct Case {
        const char* what;
        std::string bytes;
        Source source;
      };
      std::string flipped = whole;
      if (cut < flipped.size()) flipped[cut] = static_cast<char>(flipped[cut] ^ 0x5a);
      const Case cases[] = {{"cut", whole.substr(0, cut), Source::file},
                            {"flipped", flipped, Source::file},
                            {"failed read", whole.substr(0, cut), Source::reset_socket},
                            {"plain", plain.substr(0, cut), Source::file}};
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(cut) + ", reads of " +
                     std::to_string(read_ahead));
        const std::string in_turn = read_through(false, c.bytes, c.source, read_ahead, dir / "f");
        const std::string ahead = read_through(true, c.bytes, c.source, read_ahead, dir / "f");
        EXPECT_EQ(ahead, in_turn);
        if (c.source == Source::file) {
          EXPECT_EQ(read_through(true, c.bytes, c.source, read_ahead, dir / "f", true), in_turn);
        }
        if (in_turn.find("| status 3") != std::string::npos) ++damaged;
      }
    }
  }
  // The table reaches the damage, and the whole file reads to its end.
  EXPECT_GT(damaged, 0u);
  EXPECT_NE(read_through(true, whole, Source::file, kSmallReads, dir / "f")
                .find(std::to_string(plain.size()) + " " + std::to_string(whole.size())),
            std::string::npos);
}

// The file a unit writes through the write-behind filter (`behind`, with
// buffers of `buffer` bytes) or its twin, and how each write and the close
// went.
struct Written {
  std::string bytes;
  std::string outcomes;
  // Plain, half way: the bytes the file held once the unit's were handed
  // over, and the bytes the unit had been given.
  std::size_t held = 0;
  std::size_t given = 0;
};

// The filter that writes `c` (none: plain) behind the unit.
std::unique_ptr<WriteFilter> behind_filter(Compression c, int threads, std::size_t buffer) {
  return c == Compression::none ? plain_behind_filter(buffer)
                                : write_behind_filter({c, 1}, threads, buffer);
}

Written write_through(bool behind, Compression c, int threads, const std::string& path,
                      std::size_t buffer) {
  units_close_all();
  units_start();
  Written w;
  EXPECT_EQ(unit_open(kUnit, path, UnitForm::unformatted, UnitStatus::create_if_missing,
                      UnitPosition::at_start, take_errors),
            kDone);
  // A plain file's twin is the unit writing as it is.
  if (behind) {
    unit_filter_writes(kUnit, behind_filter(c, threads, buffer));
  } else if (c != Compression::none) {
    EXPECT_TRUE(write_compressed_in_turn(kUnit, {c, 1}, threads));
  }
  std::vector<std::int32_t> words(5000);
  bool failed = false;
  std::size_t given = 0;
  for (int i = 0; i < 300 && !failed; ++i) {
    for (std::size_t k = 0; k < words.size(); ++k) {
      words[k] = static_cast<std::int32_t>(k * i % 977);
    }
    const int n = 1 + i * 13 % 5000;
    failed = unit_write_words(kUnit, words.data(), n, take_errors) != kDone;
    given += static_cast<std::size_t>(n) * 4 + 8;  // the record and its two lengths
    if (i == 150 && c == Compression::none && path.rfind("/dev/", 0) != 0) {
      units_flush_gathered();
      w.held = read_file(path).size();
      w.given = given;
    }
  }
  if (failed) w.outcomes = "a write failed: " + std::string(std::strerror(unit_last_errno(kUnit)));
  const Outcome closed = unit_close(kUnit, take_errors);
  if (!failed && closed != kDone) {
    w.outcomes = "the close failed: " + std::string(std::strerror(unit_last_errno(kUnit)));
  }
  if (!failed && closed == kDone) w.outcomes = "written";
  // A device gives nothing back to compare.
  if (path.rfind("/dev/", 0) != 0) w.bytes = read_file(path);
  return w;
}

TEST_P(ThreadedTwins, EncodedBehindTheSameBytesReachTheFile) {
  // Buffers far smaller than the output: both stages' workers run, and the
  // encoder makes its bytes across many of the writing stage's buffers.
  // The default ones: the output is written at the finish, in several
  // writes of a buffer.
  for (const std::size_t buffer : {std::size_t{64} << 10, kBehindBuffer}) {
    for (const int threads : {0, 2}) {
      if (threads > 0 && GetParam() == Compression::gzip) continue;
      SCOPED_TRACE(std::to_string(buffer) + " bytes, threads " + std::to_string(threads));
      const Written in_turn = write_through(false, GetParam(), threads, dir / "a", buffer);
      const Written behind = write_through(true, GetParam(), threads, dir / "b", buffer);
      EXPECT_EQ(behind.outcomes, "written");
      EXPECT_EQ(in_turn.outcomes, "written");
      EXPECT_GT(behind.bytes.size(), 150'000u);
      EXPECT_TRUE(behind.bytes == in_turn.bytes)
          << behind.bytes.size() << " bytes, in turn " << in_turn.bytes.size();
    }
  }
}

// Where every write is refused (a full device, a socket whose reader has
// gone), the writes behind fail with the system's reason, told by a later
// write of the unit or at its close; the twin tells it at the write that
// meets it.
void expect_refused_writes_fail(Compression c, std::initializer_list<std::size_t> buffers) {
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);
  for (const std::size_t buffer : buffers) {
    SCOPED_TRACE(buffer);
    const Written full = write_through(true, c, 0, "/dev/full", buffer);
    EXPECT_NE(full.outcomes.find(std::strerror(ENOSPC)), std::string::npos) << full.outcomes;
    const Written twin = write_through(false, c, 0, "/dev/full", buffer);
    EXPECT_NE(twin.outcomes.find(std::strerror(ENOSPC)), std::string::npos) << twin.outcomes;

    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ::close(fds[0]);
    units_close_all();
    units_start();
    ASSERT_EQ(unit_attach(kUnit, fds[1], UnitForm::unformatted, take_errors), kDone);
    unit_filter_writes(kUnit, behind_filter(c, 0, buffer));
    std::vector<std::int32_t> words(4000, 7);
    Outcome last = kDone;
    for (int i = 0; i < 200 && last == kDone; ++i) {
      last = unit_write_words(kUnit, words.data(), 4000, take_errors);
    }
    if (last == kDone) last = unit_close(kUnit, take_errors);
    EXPECT_NE(last, kDone);
    EXPECT_EQ(unit_last_errno(kUnit), EPIPE);
    units_close_all();
    ::close(fds[1]);
  }
  ::sigaction(SIGPIPE, &before, nullptr);
}

TEST_P(ThreadedTwins, AWriteRefusedBehindIsTheUnitsFailedWrite) {
  expect_refused_writes_fail(GetParam(), {std::size_t{64} << 10, kBehindBuffer});
}

// Buffers of 1 KiB (a record of up to 20 KB fills many), of 64 KiB and the
// default.
TEST(PlainBehind, TheBytesWrittenInTurnReachTheFileAndAreHandedOverBeforeAReport) {
  ScratchDir dir;
  const Written in_turn = write_through(false, Compression::none, 0, dir / "a", 0);
  ASSERT_EQ(in_turn.outcomes, "written");
  ASSERT_GT(in_turn.bytes.size(), 1'000'000u);
  ASSERT_GT(in_turn.given, 0u);
  EXPECT_EQ(in_turn.held, in_turn.given);
  for (const std::size_t buffer : {std::size_t{1} << 10, std::size_t{64} << 10,
                                   kPlainBehindBuffer}) {
    SCOPED_TRACE(buffer);
    const Written behind = write_through(true, Compression::none, 0, dir / "b", buffer);
    EXPECT_EQ(behind.outcomes, "written");
    EXPECT_TRUE(behind.bytes == in_turn.bytes)
        << behind.bytes.size() << " bytes, in turn " << in_turn.bytes.size();
    EXPECT_EQ(behind.held, behind.given);
  }
}

TEST(PlainBehind, AWriteRefusedBehindIsTheUnitsFailedWrite) {
  expect_refused_writes_fail(Compression::none, {std::size_t{64} << 10, kPlainBehindBuffer});
}

INSTANTIATE_TEST_SUITE_P(Methods, ThreadedTwins,
                         ::testing::Values(Compression::gzip, Compression::xz, Compression::zstd),
                         [](const auto& info) {
                           return std::string(compression_name(info.param));
                         });

}  // namespace
}  // namespace twine::test
