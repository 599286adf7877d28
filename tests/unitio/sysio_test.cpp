// The transfer wrappers on a non-blocking descriptor: a full pipe is
// written once its reader makes room, an empty one read once bytes arrive.
// Memory asked for in large pages.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "unitio/sysio.h"

namespace twine::test {
namespace {

class NonBlockingPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(p_, O_NONBLOCK | O_CLOEXEC), 0);
    // A wrapper that waits for ever must fail the test, not hang it.
    ::alarm(60);
  }
  void TearDown() override {
    ::alarm(0);
    ::close(p_[0]);
    if (p_[1] >= 0) ::close(p_[1]);
  }
  int p_[2] = {-1, -1};
};

TEST_F(NonBlockingPipe, WriteAllWaitsForRoom) {
  const std::string filler(4096, '#');
  std::size_t filled = 0;
  while (::write(p_[1], filler.data(), filler.size()) > 0) filled += filler.size();
  ASSERT_EQ(errno, EAGAIN);

  std::string drained;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char buf[4096];
    for (;;) {
      const ssize_t got = ::read(p_[0], buf, sizeof buf);
      if (got == 0) break;  // the writing end is closed
      if (got > 0) drained.append(buf, static_cast<std::size_t>(got));
      else std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const std::string text(100000, 'x');
  EXPECT_TRUE(write_bytes(p_[1], text.data(), text.size()));
  ::close(p_[1]);
  p_[1] = -1;
  reader.join();
  EXPECT_EQ(drained, std::string(filled, '#') + text);
}

TEST_F(NonBlockingPipe, ReadsWaitForBytes) {
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(::write(p_[1], "abcdef", 6), 6);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(::write(p_[1], "ghij", 4), 4);
  });
  char first[4];
  EXPECT_EQ(read_available(p_[0], first, sizeof first), 4);
  EXPECT_EQ(std::string(first, 4), "abcd");
  char needed[4];
  char more[8];
  // Two bytes are there; the other two arrive later.
  EXPECT_EQ(read_split(p_[0], {needed, 4}, {more, sizeof more}, 4), 4 + 2);
  EXPECT_EQ(std::string(needed, 4), "efgh");
  EXPECT_EQ(std::string(more, 2), "ij");
  writer.join();
}

// Aligned to a large page and trimmed to the size asked for (rounded to
// pages): zero, writable, and whole after another buffer took its place.
TEST(PageBufferTest, LargeIsAlignedZeroAndWritable) {
  constexpr std::size_t kLarge = std::size_t{2} << 20;
  for (const std::size_t bytes : {std::size_t{1}, std::size_t{4096}, kLarge, kLarge + 12345}) {
    PageBuffer b;
    ASSERT_TRUE(b.allocate_large(bytes)) << bytes;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.data()) % kLarge, 0u) << bytes;
    EXPECT_EQ(b.size(), (bytes + 4095) / 4096 * 4096) << bytes;
    b.populate(0, b.size());
    EXPECT_TRUE(std::all_of(b.data(), b.data() + b.size(), [](char c) { return c == 0; }));
    std::fill(b.data(), b.data() + b.size(), 'x');
    PageBuffer moved = std::move(b);
    EXPECT_EQ(moved.data()[moved.size() - 1], 'x');
  }
}

TEST(PageBufferTest, LargePagesSettingIsTheBracketedChoice) {
  const struct {
    const char* text;
    bool offered;
  } cases[] = {
      {"[always] madvise never\n", true},
      {"always [madvise] never\n", true},
      {"always madvise [never]\n", false},
      {"", false},
      {"always madvise never", false},
  };
  for (const auto& c : cases) EXPECT_EQ(large_pages_setting(c.text), c.offered) << c.text;
}

}  // namespace
}  // namespace twine::test
