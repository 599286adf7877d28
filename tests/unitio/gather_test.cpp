// Gathered output: the same bytes as records written one by one, in either
// byte order; nothing reaches the file until the block is full or the unit
// is flushed, closed or ended; a failed write of the block is reported.
#include <ostream>

#include "unit_fixture.h"
#include "unitio/gather.h"

namespace twine::test {
namespace {

class GatherTest : public UnitTest {
 protected:
  // Starts the table again under a ZANT_ENDIAN value.
  void set_endian(const char* value) {
    setting_.emplace("ZANT_ENDIAN", value);
    units_close_all();
    units_start();
  }

 private:
  std::optional<EnvVar> setting_;
};

// Groups of records, each group one transfer: empty and one-word records,
// groups that fill a small block exactly or overflow it, a record far
// larger than the block, and one too large to be copied into any block.
std::vector<std::vector<std::vector<std::int32_t>>> record_groups() {
  return {
      {counting(1, 10)},
      {{}, counting(3, -2)},
      {counting(4, 100), counting(2, 7)},  // with the records before: 72 bytes, a 72-byte block full
      {counting(5, 50)},
      {counting(300, 1000)},                // larger than the block
      {counting(2, 5), counting(600, 9), counting(1, 3)},
      {counting(6, 70)},
      {counting(5000, 3)},                  // too large to be copied into any block
      {counting(1, 4)},
  };
}

// Writes the groups to `unit`: gathered in a block of `block` bytes, or
// one transfer each when block is 0. Returns the last outcome that was not
// kDone, or kDone.
Outcome write_groups(std::int32_t unit, std::size_t block) {
  if (block > 0) unit_gather(unit, block);
  for (const auto& group : record_groups()) {
    std::vector<WordRecord> records;
    for (const auto& r : group) records.push_back({r.data(), static_cast<std::int32_t>(r.size())});
    const Outcome o = block > 0 ? unit_gather_records(unit, records, take_errors)
                                : unit_write_records(unit, records, take_errors);
    if (o != kDone) return o;
  }
  return unit_close(unit, take_errors);
}

TEST_F(GatherTest, GatheredRecordsAreTheBytesOfRecordsWrittenOneByOne) {
  for (const char* order : {"little", "big"}) {
    set_endian(order);
    for (std::size_t block : {std::size_t{72}, std::size_t{100}, kGatherBlock}) {
      ASSERT_EQ(open_data(3, "plain.bin"), kDone);
      ASSERT_EQ(write_groups(3, 0), kDone);
      ASSERT_EQ(open_data(4, "gathered.bin"), kDone);
      ASSERT_EQ(write_groups(4, block), kDone);
      EXPECT_EQ(read_file("gathered.bin"), read_file("plain.bin"))
          << order << ", block of " << block << " bytes";
    }
  }
}

// Records that overflow the free room are split across blocks, larger
// ones than the block included, and only whole blocks reach the file until
// the end: every write of a merge is of whole blocks at block offsets,
// whatever the records' size.
TEST_F(GatherTest, OverflowingRecordsReachTheFileAWholeBlockAtATime) {
  for (const char* order : {"little", "big"}) {
    set_endian(order);
    const std::string file = std::string(order) + ".bin";
    constexpr std::size_t kBlock = 100;
    ASSERT_EQ(open_data(3, file), kDone);
    unit_gather(3, kBlock);
    std::string expected;
    std::uint64_t total = 0;
    for (std::int32_t n : {8, 20, 3, 60, 23, 1, 130, 17}) {  // 12 to 528 framed bytes
      const auto w = counting(n, 7 * n);
      const WordRecord r{w.data(), n};
      ASSERT_EQ(unit_gather_records(3, std::span(&r, 1), take_errors), kDone);
      total += 4 * static_cast<std::uint64_t>(n) + 8;
      expected += record_words(w);
      EXPECT_EQ(read_file(file).size(), total / kBlock * kBlock) << order << ", n " << n;
    }
    ASSERT_EQ(unit_close(3, take_errors), kDone);
    // The bytes themselves in either order: the test above.
    if (std::string_view(order) == "little") {
      EXPECT_EQ(read_file(file), expected);
    }
  }
}

TEST_F(GatherTest, SwappedRecordsLeaveTheCallersWordsAlone) {
  set_endian("big");
  ASSERT_EQ(open_data(3, "out.bin"), kDone);
  unit_gather(3, 256);
  const auto small = counting(3, 0x01020304);
  const auto large = counting(100, 0x01020304);
  for (const auto* w : {&small, &large}) {
    const std::vector<std::int32_t> before = *w;
    const WordRecord r{w->data(), static_cast<std::int32_t>(w->size())};
    ASSERT_EQ(unit_gather_records(3, std::span(&r, 1), take_errors), kDone);
    EXPECT_EQ(*w, before);
  }
}

TEST_F(GatherTest, RecordsReachTheFileWhenTheBlockIsHandedOver) {
  const auto w = counting(4, 1);
  const WordRecord r{w.data(), 4};
  const std::string one = record_words(w);

  // Flushed on request, and when the unit's file is ended, rewound or closed.
  struct Case {
    const char* name;
    Outcome (*hand_over)(std::int32_t);
  } cases[] = {
      {"flush", [](std::int32_t u) { return unit_gather_flush(u, take_errors); }},
      {"endfile", [](std::int32_t u) { return unit_endfile(u, take_errors); }},
      {"rewind", [](std::int32_t u) { return unit_rewind(u, take_errors); }},
      {"close", [](std::int32_t u) { return unit_close(u, take_errors); }},
  };
  for (const Case& c : cases) {
    write_file("out.bin", "older content, longer than the records");
    ASSERT_EQ(open_data(3, "out.bin"), kDone);
    unit_gather(3, 1024);
    ASSERT_EQ(unit_gather_records(3, std::span(&r, 1), take_errors), kDone);
    ASSERT_EQ(unit_gather_records(3, std::span(&r, 1), take_errors), kDone);
    // Gathered, not written: the older file is untouched so far.
    EXPECT_EQ(read_file("out.bin"), "older content, longer than the records") << c.name;
    ASSERT_EQ(c.hand_over(3), kDone) << c.name;
    // The older content is cut before the first write: only the records remain.
    EXPECT_EQ(read_file("out.bin"), one + one) << c.name;
    unit_close(3, take_errors);
  }
}

TEST_F(GatherTest, AFailedWriteOfTheBlockIsAWriteError) {
  ASSERT_EQ(open_data(3, "/dev/full"), kDone);
  unit_gather(3, 64);
  const auto w = counting(4, 1);
  const WordRecord r{w.data(), 4};
  EXPECT_EQ(unit_gather_records(3, std::span(&r, 1), take_errors), kDone);  // gathered
  EXPECT_EQ(unit_gather_records(3, std::span(&r, 1), take_errors), kDone);
  EXPECT_EQ(unit_gather_records(3, std::span(&r, 1), take_errors), kErrWrite);  // overflows
  EXPECT_EQ(unit_error_cause(3), Cause::system);

  ASSERT_EQ(unit_gather_records(3, std::span(&r, 1), take_errors), kDone);
  EXPECT_EQ(unit_close(3, take_errors), kErrWrite);
}

}  // namespace
}  // namespace twine::test
