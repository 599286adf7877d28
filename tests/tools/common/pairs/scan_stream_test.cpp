// Damage in a compressed file: the stream's reason names the pair where the
// reads meet the stream's damage; a pair that breaks in the bytes decoded
// before it keeps its own damage, however near the stream's end it lies.
#include <string>

#include "merge/driver.h"
#include "tools/common/compress/encoder.h"
#include "tools/common/pairs/input_unit.h"
#include "tools/common/pairs/pair_scan.h"
#include "tools/tool_run.h"
#include "unitio/stream_filter.h"
#include "unitio/units.h"

namespace twine::test {
namespace {

bool append_to(void* context, const unsigned char* bytes, std::size_t n) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), n);
  return true;
}

std::string gzip(const std::string& plain) {
  std::string out;
  auto e = Encoder::make({Compression::gzip, 1}, 0, append_to, &out);
  EXPECT_NE(e, nullptr);
  EXPECT_TRUE(e->write(reinterpret_cast<const unsigned char*>(plain.data()), plain.size()));
  EXPECT_TRUE(e->finish());
  return out;
}

TEST_F(ToolRun, StreamDamageNamesOnlyThePairWhereTheReadsMeetIt) {
  const std::string good = pair({"GRID", 1, "T", 1, 3, 1, 0, 1});
  std::string bad_trail = pair({"GRID", 2, "T", 1, 3, 1, 0, 1});
  bad_trail[bad_trail.size() - 4] ^= 0x10;
  struct Case {
    std::string plain;
    const char* damage;  // what the second scan finds
    bool stream;         // whether the stream's damage was met
  } cases[] = {
      {good + bad_trail + good, "whose trailing length field says", false},
      {good + good.substr(0, 50), "the decompression stops there (gzip: ", true},
      {good, "the decompression stops there (gzip: ", true},
  };
  static std::int32_t buf[kBufferWords];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    const std::string stream = gzip(c.plain);
    write_file(dir / "f.gz", stream.substr(0, stream.size() - 3));  // cut in the trailer
    units_close_all();
    units_start();
    ASSERT_EQ(unit_open(41, dir / "f.gz", UnitForm::unformatted, UnitStatus::must_exist,
                        UnitPosition::at_start, take_errors),
              kDone);
    read_as_the_file_shows(41);
    ASSERT_EQ(scan_pair(41, buf, kBufferWords).status, ScanStatus::pair);
    const Scan s = scan_pair(41, buf, kBufferWords);
    ASSERT_EQ(s.status, ScanStatus::damaged);
    EXPECT_EQ(s.offset, static_cast<std::int64_t>(good.size()));
    EXPECT_NE(s.damage.find(c.damage), std::string::npos) << s.damage;
    EXPECT_EQ(unit_stream_damage(41).empty(), !c.stream) << unit_stream_damage(41);
  }
  units_close_all();
  units_start();
}

}  // namespace
}  // namespace twine::test
