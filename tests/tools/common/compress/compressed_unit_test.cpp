// A unit reading a compressed file: its position counts the decompressed
// stream, which pair offsets are given in, while the bytes it has read of
// the file count the compressed file, which progress measures against the
// file's size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "tools/common/compress/stream_filters.h"
#include "unitio/framing.h"
#include "unitio/stream_filter.h"
#include "unitio/units.h"

namespace twine::test {
namespace {

constexpr std::int32_t kUnit = 11;

class CompressedUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    units_close_all();
    units_start();
  }
  void TearDown() override {
    units_close_all();
    units_start();
  }

  ScratchDir dir_;
  ChangeDir here_{dir_.path()};
};

TEST_F(CompressedUnit, CountsTheStreamInItsPositionAndTheFileInItsBytesRead) {
  // Records of counting words: a plain file that compresses well.
  constexpr std::int32_t kWords = 1000;
  std::vector<std::int32_t> words(kWords);
  ASSERT_EQ(unit_open(kUnit, "plain", UnitForm::unformatted, UnitStatus::create_if_missing,
                      UnitPosition::at_start, take_errors),
            kDone);
  for (std::int32_t r = 0; r < 50; ++r) {
    for (std::int32_t i = 0; i < kWords; ++i) words[static_cast<std::size_t>(i)] = r + i;
    ASSERT_EQ(unit_write_words(kUnit, words.data(), kWords, take_errors), kDone);
  }
  ASSERT_EQ(unit_close(kUnit, take_errors), kDone);
  const test::Run zstd = run_shell("zstd -q -c plain > packed", dir_.path());
  ASSERT_EQ(zstd.status, 0) << zstd.err;
  const auto plain_size = static_cast<std::int64_t>(std::filesystem::file_size(dir_ / "plain"));
  const auto packed_size = static_cast<std::int64_t>(std::filesystem::file_size(dir_ / "packed"));
  ASSERT_LT(packed_size * 10, plain_size);

  for (const char* name : {"plain", "packed"}) {
    SCOPED_TRACE(name);
    read_compressed(kUnit);
    ASSERT_EQ(unit_open(kUnit, name, UnitForm::unformatted, UnitStatus::must_exist,
                        UnitPosition::at_start, take_errors),
              kDone);
    EXPECT_EQ(unit_file_bytes_read(kUnit), 0);
    std::int32_t records = 0;
    while (unit_read_words(kUnit, words.data(), kWords, take_errors | take_end) == kDone) {
      ++records;
    }
    EXPECT_EQ(records, 50);
    EXPECT_EQ(unit_position(kUnit), plain_size);
    EXPECT_EQ(unit_file_bytes_read(kUnit), std::string(name) == "plain" ? plain_size : packed_size);
    ASSERT_EQ(unit_close(kUnit, take_errors), kDone);
  }
}

}  // namespace
}  // namespace twine::test
