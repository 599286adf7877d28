// The ZANT_ENDIAN setting: which units store big-endian, the bytes they
// write, and the end of a run whose value is malformed.
#include "unit_fixture.h"
#include "unitio/endian_setting.h"

namespace twine::test {
namespace {

// A file's bytes as 4-byte big-endian integers.
std::string be(std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  const char b[4] = {static_cast<char>(u >> 24), static_cast<char>((u >> 16) & 0xff),
                     static_cast<char>((u >> 8) & 0xff), static_cast<char>(u & 0xff)};
  return std::string(b, 4);
}

constexpr bool kHostBig = std::endian::native == std::endian::big;

// A file's bytes as 4-byte integers in the host's order.
std::string host(std::int32_t v) { return kHostBig ? be(v) : le(v); }

TEST(EndianSetting, ValuesAndTheUnitsTheyMakeBigEndian) {
  using Units = std::vector<std::int32_t>;
  const Units all = {0, 1, 3, 6, 2147483647};
  struct Case {
    const char* value;
    bool ok;
    Units big_on_little;  // among units 0, 1, 3, 6, 2147483647, on a little-endian host
    Units big_on_big;     // the same on a big-endian host
    Units named = {};     // the units the value names, on either host
  } cases[] = {
      {"", true, {}, all, {}},
      {"big", true, all, all, all},
      {"little", true, {}, {}, all},
      {"native", true, {}, all, all},
      {"big:1,3", true, {1, 3}, all, {1, 3}},
      {"big:3", true, {3}, all, {3}},
      {"big:2147483647,1,1", true, {1, 2147483647}, all, {1, 2147483647}},
      {"little:1,3", true, {}, {0, 6, 2147483647}, {1, 3}},
      {"native:1,3", true, {}, all, {1, 3}},
      {"bigx", false, {}, {}},
      {"BIG", false, {}, {}},
      {"big:", false, {}, {}},
      {"big:1,", false, {}, {}},
      {"big:,1", false, {}, {}},
      {"big:1;3", false, {}, {}},
      {"big:-1", false, {}, {}},
      {"big:+1", false, {}, {}},
      {"big:2147483648", false, {}, {}},
      {"big: 1", false, {}, {}},
      {":1", false, {}, {}},
      {"big,1", false, {}, {}},
  };
  for (const Case& c : cases) {
    for (bool host_big : {false, true}) {
      SCOPED_TRACE(std::string(c.value) + (host_big ? " on a big-endian host"
                                                    : " on a little-endian host"));
      EndianSetting s;
      ASSERT_EQ(parse_endian_setting(c.value, s, host_big), c.ok);
      if (!c.ok) continue;
      Units big;
      Units named;
      for (std::int32_t unit : all) {
        if (stores_big_endian(s, unit)) big.push_back(unit);
        if (names_unit(s, unit)) named.push_back(unit);
      }
      EXPECT_EQ(big, host_big ? c.big_on_big : c.big_on_little);
      EXPECT_EQ(named, c.named);
    }
  }
}

class EndianUnits : public UnitTest {
 protected:
  // Starts the table again under a ZANT_ENDIAN value.
  void start_with(const char* value) {
    setting_.emplace("ZANT_ENDIAN", value);
    units_close_all();
    units_start();
  }
  void TearDown() override {
    setting_.reset();
    UnitTest::TearDown();
  }

  std::optional<EnvVar> setting_;
};

TEST_F(EndianUnits, ListedUnitsWriteAndReadInTheirOrderOthersInTheHostOrder) {
  const std::vector<std::int32_t> words = {1, 0x01020304, -2};
  const std::vector<std::int32_t> kept = words;
  struct Case {
    const char* value;
    std::string (*listed)(std::int32_t);  // the bytes of unit 31's words
  } cases[] = {{"big:31", be}, {"little:31", le}, {"native:31", host}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    start_with(c.value);
    for (std::int32_t unit : {31, 32}) {
      ASSERT_EQ(open_data(unit, "f" + std::to_string(unit)), kDone);
      ASSERT_EQ(write_record(unit, words), kDone);
    }
    EXPECT_EQ(words, kept);  // the caller's words are not swapped in place
    EXPECT_EQ(read_file("f31"),
              c.listed(12) + c.listed(1) + c.listed(0x01020304) + c.listed(-2) + c.listed(12));
    EXPECT_EQ(read_file("f32"), host(12) + host(1) + host(0x01020304) + host(-2) + host(12));

    ASSERT_EQ(unit_rewind(31, take_errors), kDone);
    std::vector<std::int32_t> back(3);
    ASSERT_EQ(unit_read_words(31, back.data(), 3, take_errors), kDone);
    EXPECT_EQ(back, words);
  }
}

TEST_F(EndianUnits, LargeRecordsGoThroughTheStagingBufferInChunks) {
  // Longer than the staging buffer and not a multiple of it, several
  // records in one transfer, and an empty one among them.
  start_with("big");
  const std::vector<std::int32_t> big = counting(40000, -7);
  const std::vector<std::int32_t> small = counting(5, 100);
  const WordRecord records[] = {{big.data(), 40000}, {nullptr, 0}, {small.data(), 5}, {big.data(), 16384}};
  ASSERT_EQ(open_data(33, "f"), kDone);
  ASSERT_EQ(unit_write_records(33, records, take_errors), kDone);
  EXPECT_EQ(big, counting(40000, -7));

  std::string want;
  for (const WordRecord& r : records) {
    want += be(4 * r.n);
    for (std::int32_t i = 0; i < r.n; ++i) want += be(r.words[i]);
    want += be(4 * r.n);
  }
  EXPECT_TRUE(read_file("f") == want);  // 226 KB: no dump of the bytes on failure

  ASSERT_EQ(unit_rewind(33, take_errors), kDone);
  for (const WordRecord& r : records) {
    std::vector<std::int32_t> back(static_cast<std::size_t>(r.n));
    ASSERT_EQ(unit_read_words(33, back.data(), r.n, take_errors), kDone);
    EXPECT_EQ(back, std::vector<std::int32_t>(r.words, r.words + r.n));
  }
}

TEST_F(EndianUnits, FirstLengthFieldIsKeptAsItLiesInTheFile) {
  // Two big-endian records: a length of 64, then one of 8.
  const std::array<unsigned char, 4> as_in_file = {0, 0, 0, 64};
  std::string bytes = be(64);
  for (std::int32_t i = 0; i < 16; ++i) bytes += be(i);
  bytes += be(64) + be(8) + be(1) + be(2) + be(8);
  write_file("f", bytes);
  start_with("big:31");
  ASSERT_EQ(open_data(31, "f"), kDone);
  ASSERT_EQ(open_data(32, "f"), kDone);
  EXPECT_FALSE(unit_first_length(31).known);  // nothing read yet

  // Read in the file's order, the bytes are those of the file, not swapped;
  // the second record's length does not replace them.
  std::int32_t w[16];
  ASSERT_EQ(unit_read_words(31, w, 16, take_errors), kDone);
  ASSERT_EQ(unit_read_words(31, w, 2, take_errors), kDone);
  FirstLength first = unit_first_length(31);
  EXPECT_TRUE(first.known);
  EXPECT_EQ(first.bytes, as_in_file);
  EXPECT_TRUE(first.unit_big_endian);

  // Read in the host's order the record fails, and the field is kept all
  // the same.
  EXPECT_NE(unit_read_words(32, w, 16, take_errors | take_end), kDone);
  first = unit_first_length(32);
  EXPECT_TRUE(first.known);
  EXPECT_EQ(first.bytes, as_in_file);
  EXPECT_FALSE(first.unit_big_endian);

  // A read that fails on the length field itself leaves the position at 0:
  // the length the next read takes is not the file's first.
  write_file("g", host(INT32_MIN) + host(4) + host(7) + host(4));
  ASSERT_EQ(open_data(33, "g"), kDone);
  EXPECT_NE(unit_read_words(33, w, 1, take_errors), kDone);
  ASSERT_EQ(unit_read_words(33, w, 1, take_errors), kDone);
  EXPECT_EQ(w[0], 7);
  first = unit_first_length(33);
  EXPECT_EQ(std::string(first.bytes.begin(), first.bytes.end()), host(INT32_MIN));

  // A rewind forgets it until the next read.
  ASSERT_EQ(unit_rewind(31, take_errors), kDone);
  EXPECT_FALSE(unit_first_length(31).known);
  ASSERT_EQ(unit_read_words(31, w, 16, take_errors), kDone);
  EXPECT_EQ(unit_first_length(31).bytes, as_in_file);
}

// A unit that lets its files choose their order: the first length field
// turns it only where ZANT_ENDIAN does not name the unit and the field is
// the expected length (8 here) in the other order alone.
TEST_F(EndianUnits, FirstLengthFieldChoosesTheOrderWhereTheSettingNamesNoOrder) {
  auto other = [](std::int32_t v) { return kHostBig ? le(v) : be(v); };
  const std::string swapped = other(8) + other(1) + other(-2) + other(8) + other(4) + other(3) + other(4);
  const std::string native = host(8) + host(1) + host(-2) + host(8) + host(4) + host(3) + host(4);
  // First length 12 in the other order: 8 in neither.
  const std::string neither = other(12) + other(1) + other(-2) + other(7) + other(12);
  struct Case {
    const char* value;
    const std::string* bytes;
    bool readable;  // reads as the records {1, -2} and {3}
    bool found;     // read in the other order, as its first length showed
  } cases[] = {
      {"", &swapped, true, true},
      {"big:3", &swapped, true, true},  // names other units only
      {"", &native, true, false},
      {"", &neither, false, false},
      {"native:79", &swapped, false, false},  // the setting names the unit
      {"native", &swapped, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + (c.bytes == &swapped ? " swapped" : " other"));
    start_with(c.value);
    unit_take_order_from_file(79, 8);
    write_file("f", *c.bytes);
    ASSERT_EQ(open_data(79, "f"), kDone);
    std::int32_t w[3] = {};
    const Outcome first = unit_read_words(79, w, 2, take_errors | take_end);
    EXPECT_EQ(unit_order_found_in_file(79), c.found);
    EXPECT_EQ(unit_stores_big_endian(79), c.found != kHostBig);
    EXPECT_EQ(unit_first_length(79).order_found, c.found);
    if (!c.readable) {
      EXPECT_NE(first, kDone);
      continue;
    }
    ASSERT_EQ(first, kDone);
    ASSERT_EQ(unit_read_words(79, w + 2, 1, take_errors), kDone);
    EXPECT_EQ(std::vector<std::int32_t>(w, w + 3), (std::vector<std::int32_t>{1, -2, 3}));
    // From the top again, the same order.
    ASSERT_EQ(unit_rewind(79, take_errors), kDone);
    ASSERT_EQ(unit_read_words(79, w, 2, take_errors), kDone);
    EXPECT_EQ(w[1], -2);
    EXPECT_EQ(unit_order_found_in_file(79), c.found);
    // Back to the second record: still the order the first length chose.
    ASSERT_EQ(unit_read_words(79, w, 1, take_errors), kDone);
    ASSERT_EQ(unit_seek(79, 16, take_errors), kDone);
    w[0] = 0;
    ASSERT_EQ(unit_read_words(79, w, 1, take_errors), kDone);
    EXPECT_EQ(w[0], 3);
  }

  // The next file on the unit chooses afresh; an empty file keeps the order
  // the setting gives.
  start_with("");
  unit_take_order_from_file(79, 8);
  write_file("s", swapped);
  write_file("n", native);
  write_file("e", "");
  std::int32_t w[2] = {};
  for (const char* name : {"s", "n", "s", "e"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(open_data(79, name), kDone);
    const bool empty = *name == 'e';
    ASSERT_EQ(unit_read_words(79, w, 2, take_errors | take_end), empty ? kEndOfFile : kDone);
    EXPECT_EQ(unit_order_found_in_file(79), *name == 's');
    if (!empty) {
      EXPECT_EQ(w[1], -2);
    }
  }
}

TEST(EndianRun, MalformedValueEndsTheRunBeforeAnyFileIsTouched) {
  ScratchDir dir;
  write_file(dir / "a", "");
  write_file(dir / "b", "");
  const test::Run run = run_twine({"a", "b", "c", "listing"}, dir.path(), {{"ZANT_ENDIAN", "big:1,x"}});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "twine: ZANT_ENDIAN=big:1,x: malformed value: expected big, little or native, for "
            "every unit or followed by a colon and unit numbers separated by commas (for example "
            "big:1,3)\n");
  EXPECT_FALSE(file_exists(dir / "c"));
  EXPECT_FALSE(file_exists(dir / "listing"));
}

}  // namespace
}  // namespace twine::test
