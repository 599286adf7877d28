// A unit that reads compressed files: it tells each file's method from its
// first bytes, reads the pairs as the plain file holds them, and counts
// both how far it is into the decompressed stream (its position) and how
// far into the file itself (what progress is measured by).
#include <string>

#include "merge/driver.h"
#include "tools/common/compress/stream_filters.h"
#include "tools/common/pairs/pair_scan.h"
#include "tools/tool_run.h"
#include "unitio/stream_filter.h"
#include "unitio/units.h"

namespace twine::test {
namespace {

TEST_F(ToolRun, AUnitReadsTheCompressedFileAsThePlainOneAndCountsTheFilesBytes) {
  std::string plain;
  for (int i = 1; i <= 300; ++i) plain += pair({"GRID", i, "T", 1, 60, 20, 0, 1});
  write_file(dir / "plain", plain);
  const test::Run made = run_shell("zstd -q -c < plain > packed && gzip -c plain > packed.gz",
                                   dir.path());
  ASSERT_EQ(made.status, 0) << made.err;
  static std::int32_t buf[kBufferWords];
  for (const char* file : {"plain", "packed", "packed.gz"}) {
    SCOPED_TRACE(file);
    units_close_all();
    units_start();
    read_compressed(41);
    ASSERT_EQ(unit_open(41, dir / file, UnitForm::unformatted, UnitStatus::must_exist,
                        UnitPosition::at_start, take_errors),
              kDone);
    int pairs = 0;
    Scan s = scan_pair(41, buf, kBufferWords);
    for (; s.status == ScanStatus::pair; s = scan_pair(41, buf, kBufferWords)) {
      EXPECT_EQ(s.offset, static_cast<std::int64_t>(plain.size() / 300 * pairs));
      ++pairs;
    }
    EXPECT_EQ(s.status, ScanStatus::end) << s.damage;
    EXPECT_EQ(pairs, 300);
    const std::string method = file == std::string("plain")  ? ""
                               : file == std::string("packed") ? "zstd"
                                                               : "gzip";
    EXPECT_EQ(unit_read_filter_method(41), method);
    EXPECT_EQ(unit_position(41), static_cast<std::int64_t>(plain.size()));
    EXPECT_EQ(unit_file_bytes_read(41), static_cast<std::int64_t>(read_file(dir / file).size()));
    EXPECT_EQ(unit_read_filter_memory(41) > 0, !method.empty());
  }
  units_close_all();
  units_start();
}

}  // namespace
}  // namespace twine::test
