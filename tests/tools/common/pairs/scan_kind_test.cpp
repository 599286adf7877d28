// Each damage the pair scan finds has the kind the JSON documents name: what
// twine itself would meet there, whether the data record is read or passed
// over unstored.
#include "merge/driver.h"
#include "tools/common/pairs/pair_scan.h"
#include "tools/tool_run.h"
#include "unitio/units.h"

namespace twine::test {
namespace {

// Puts each kind of damage behind one good pair and checks the kind and the name the scan gives
// it. Each case runs twice, once with the data record read into the buffer and once with it passed
// over, and both must agree. The good pair is scanned first, so the damage is met in the middle of
// a file and not at its start.
TEST_F(ToolRun, EachDamageHasTheKindTwineWouldMeet) {
  const Label next{"GRID", 2, "T", 1, 3, 1, 0, 1};  // 6 data words
  const std::string label = label_record(next);
  std::string bad_trail = data_record(next);
  const std::int32_t twenty = 20;
  // The last four bytes are the trailing length field: 6 words make 24 bytes, and it now says 20.
  bad_trail.replace(bad_trail.size() - 4, 4, reinterpret_cast<const char*>(&twenty), 4);
  std::string high_step = label;
  // Skips the 4-byte length field and the 8 bytes of the kind, to reach the half of the step that
  // lies beyond 32 bits.
  high_step.replace(4 + 8, 4, "\xff\xff\xff\xff");
  // Small differences change the kind. A label cut short is a read error, but a whole label with
  // nothing after it is an unexpected end of file. For the 6 words the label promises, a record of
  // 5 is a read error and one of 7 is not as written.
  struct Case {
    std::string bytes;
    DamageKind kind;
    const char* name;
  } cases[] = {
      {label.substr(0, 30), DamageKind::read_error, "read_error"},
      {record_words({1, 2, 3}) + data_record(next), DamageKind::read_error, "read_error"},
      {label + record_words({1, 2, 3, 4, 5}), DamageKind::read_error, "read_error"},
      {label_record({"GRID", 2, "T", 1, -3, 1, 0, 1}) + record(""), DamageKind::read_error,
       "read_error"},
      {label, DamageKind::unexpected_end_of_file, "unexpected_end_of_file"},
      {label_record({"GRID", 2, "T", 1, 1000, 1000, 0, 1}), DamageKind::buffer_too_small,
       "buffer_too_small"},
      {label_record({"GRID", 2, "T", 1, 3, 1, 0, 33}) + record_words({1}),
       DamageKind::bad_packing_density, "bad_packing_density"},
      {label + record_words({1, 2, 3, 4, 5, 6, 7}), DamageKind::not_as_written, "not_as_written"},
      {label + bad_trail, DamageKind::not_as_written, "not_as_written"},
      {high_step + data_record(next), DamageKind::not_as_written, "not_as_written"},
  };
  static std::int32_t buf[kBufferWords];
  // The pass over data records that twine-dump's summary makes.
  auto pass_over = [](std::int32_t unit) {
    Scan s = scan_label(unit, buf, kBufferWords);
    // The null buffer means nothing is stored. A label that is already damaged ends the pass here,
    // with its own kind in s.
    if (s.status == ScanStatus::label) scan_data(unit, nullptr, s);
    return s;
  };
  for (const Case& c : cases) {
    for (const bool pass : {false, true}) {
      units_close_all();
      units_start();
      write_file(dir / "f", pair(next) + c.bytes);
      ASSERT_EQ(unit_open(41, dir / "f", UnitForm::unformatted, UnitStatus::must_exist,
                          UnitPosition::at_start, take_errors),
                kDone);
      ASSERT_EQ(scan_pair(41, buf, kBufferWords).status, ScanStatus::pair);
      const Scan s = pass ? pass_over(41) : scan_pair(41, buf, kBufferWords);
      SCOPED_TRACE(s.damage + (pass ? " (passed over)" : ""));
      ASSERT_EQ(s.status, ScanStatus::damaged);
      EXPECT_EQ(s.kind, c.kind);
      EXPECT_EQ(damage_kind_name(s.kind), c.name);
    }
  }
  units_close_all();
  units_start();
}

}  // namespace
}  // namespace twine::test
