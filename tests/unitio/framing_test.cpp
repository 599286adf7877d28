// Record framing on regular files: the exact bytes written, reading whole,
// partial and chained records, end of file, and replacing or appending.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <ostream>

#include "support/scratch.h"
#include "unit_fixture.h"

namespace twine::test {
namespace {

// Drives the unit calls over real files and compares the bytes on disk, the words stored and the
// outcome with records put together by hand. A record is a 4-byte length, its data and the length
// again, and a negative leading length says that another piece of the same record follows. Each
// test opens a unit, and from then on writes, reads, rewinds and endfile share that unit's one
// position, so the order of the calls decides what is read or replaced. Buffers are longer than
// the read needs, and this value in the spare words shows that nothing was stored there.
constexpr std::int32_t kSentinel = 0x5a5a5a5a;

class FramingTest : public UnitTest {};

// Framing adds 8 bytes to each record: 32 + 8 = 40 for eight words, 8 for the empty one and 12 + 8
// = 20 for three words, 68 in all.
TEST_F(FramingTest, RecordsOf8And0And3WordsMake68Bytes) {
  ASSERT_EQ(open_data(11, "out.bin"), kDone);
  const auto eight = counting(8, 100);
  const auto three = counting(3, -2);
  EXPECT_EQ(write_record(11, eight), kDone);
  EXPECT_EQ(unit_write_words(11, nullptr, 0, take_errors), kDone);
  EXPECT_EQ(write_record(11, three), kDone);

  // The bytes are on the file as soon as each call returns.
  const std::string bytes = read_file("out.bin");
  ASSERT_EQ(bytes.size(), 68u);
  std::string expected = le(32);
  for (std::int32_t w : eight) expected += le(w);
  expected += le(32) + le(0) + le(0) + le(12) + le(-2) + le(-1) + le(0) + le(12);
  EXPECT_EQ(bytes, expected);
}

// A count of -3 is taken as 0 although the pointer is valid: the record is two zero length fields,
// 8 bytes, with no data between them.
TEST_F(FramingTest, NegativeCountWritesEmptyRecord) {
  ASSERT_EQ(open_data(12, "out.bin"), kDone);
  const auto w = counting(4);
  EXPECT_EQ(unit_write_words(12, w.data(), -3, take_errors), kDone);
  EXPECT_EQ(read_file("out.bin"), std::string(8, '\0'));
}

TEST_F(FramingTest, WriteRecordsPutsSeveralRecordsInOrder) {
  ASSERT_EQ(open_data(13, "out.bin"), kDone);
  const auto a = counting(2, 7);
  const auto b = counting(5, 50);
  // A null pointer is allowed beside a count of 0, and the empty record still takes its place in
  // the file between the other two.
  const WordRecord both[] = {{a.data(), 2}, {nullptr, 0}, {b.data(), 5}};
  EXPECT_EQ(unit_write_records(13, both, take_errors), kDone);
  EXPECT_EQ(read_file("out.bin"), record_words(a) + record_words({}) + record_words(b));
}

// A first write normally cuts off the old contents, so a transfer of no records must return before
// that happens. It must not move the unit either: the read that follows still gets the first
// record.
TEST_F(FramingTest, WritingNoRecordsLeavesTheFileAlone) {
  write_file("old.bin", record_words({1}));
  ASSERT_EQ(open_data(33, "old.bin"), kDone);
  EXPECT_EQ(unit_write_records(33, {}, take_errors), kDone);
  EXPECT_EQ(read_file("old.bin"), record_words({1}));
  std::int32_t w = 0;
  EXPECT_EQ(unit_read_words(33, &w, 1, take_errors | take_end), kDone);
  EXPECT_EQ(w, 1);
}

TEST_F(FramingTest, ReadsBackMixedSizesIncludingLargestRecord) {
  // Small records around records larger than the read-ahead buffer, so that
  // both the buffered and the direct way of reading are crossed.
  const std::vector<std::int32_t> sizes = {2, 616652, 3, 0, 40000, 1, 616652, 16384, 2};
  ASSERT_EQ(open_data(14, "big.bin"), kDone);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // Starting each record at its index times 1000000 keeps the contents apart: record 2 begins at
    // 2000000, so a read that landed on the wrong record would not match even where the sizes are
    // equal.
    ASSERT_EQ(write_record(14, counting(sizes[i], static_cast<std::int32_t>(i) * 1000000)), kDone);
  }
  ASSERT_EQ(unit_rewind(14, handle_none), kDone);
  // One word more than the largest record, so the last element stays free to hold the sentinel
  // even when 616652 words are read.
  std::vector<std::int32_t> buf(616653);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    buf.back() = kSentinel;
    ASSERT_EQ(unit_read_words(14, buf.data(), sizes[i], take_errors | take_end), kDone) << i;
    const auto expected = counting(sizes[i], static_cast<std::int32_t>(i) * 1000000);
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), buf.begin())) << "record " << i;
    ASSERT_EQ(buf.back(), kSentinel);
  }
  EXPECT_EQ(unit_read_words(14, buf.data(), 1, take_errors | take_end), kEndOfFile);
}

// unit_take_record stores what unit_read_words stores, or passes over the
// record, and either way leaves the unit at the next record, on records
// held by the read-ahead and on records far larger than it.
TEST_F(FramingTest, TakeRecordStoresOrPassesOverAndStandsAtTheNextRecord) {
  const std::vector<std::int32_t> sizes = {2, 616652, 3, 0, 40000, 1, 4096, 616652, 16384, 2};
  ASSERT_EQ(open_data(14, "big.bin"), kDone);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    ASSERT_EQ(write_record(14, counting(sizes[i], static_cast<std::int32_t>(i) * 1000000)), kDone);
  }
  std::vector<std::int32_t> buf(616653);
  // Which records are passed over: none, all, every other one both ways.
  for (const int pattern : {0, 1, 2, 3}) {
    SCOPED_TRACE("pattern " + std::to_string(pattern));
    ASSERT_EQ(unit_rewind(14, handle_none), kDone);
    // The position expected after each record, stored or passed over: 4 bytes a word and 8 of
    // framing, so the first record, of 2 words, moves it from 0 to 16.
    std::int64_t at = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const bool pass = pattern == 1 || (pattern == 2 && i % 2 == 0) || (pattern == 3 && i % 2 == 1);
      // The whole buffer is refilled for every record. Words left from an earlier one could
      // otherwise hide a store made while passing over, or one just past the end of a shorter
      // record.
      std::fill(buf.begin(), buf.end(), kSentinel);
      RecordFrame frame;
      ASSERT_EQ(unit_take_record(14, pass ? nullptr : buf.data(), sizes[i], frame,
                                 take_errors | take_end),
                kDone)
          << i;
      EXPECT_EQ(frame.bytes, 4 * static_cast<std::int64_t>(sizes[i])) << i;
      EXPECT_TRUE(frame.lengths_agree) << i;
      at += 4 * static_cast<std::int64_t>(sizes[i]) + 8;
      EXPECT_EQ(unit_position(14), at) << i;
      const auto expected = counting(sizes[i], static_cast<std::int32_t>(i) * 1000000);
      if (pass) {
        ASSERT_EQ(buf.front(), kSentinel) << i;
      } else {
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), buf.begin())) << "record " << i;
        ASSERT_EQ(buf[expected.size()], kSentinel) << i;
      }
    }
    RecordFrame frame;
    // The end of the file is reported even when there is no place to store and no word is asked
    // for.
    EXPECT_EQ(unit_take_record(14, nullptr, 0, frame, take_errors | take_end), kEndOfFile);
  }
  // Fewer words than the record holds: the rest is passed over; more: 67.
  ASSERT_EQ(unit_rewind(14, handle_none), kDone);
  // The frame tells the size of the record, not of the request. Record 0 holds 2 words, so asking
  // for 3 gives the short-record error with 8 bytes; record 1 gives 5 of its 616652 words and
  // still reports them all. Each call moves on by one record, error or not, which the values
  // 1000004 and 2000002 confirm.
  RecordFrame frame;
  EXPECT_EQ(unit_take_record(14, buf.data(), 3, frame, take_errors | take_end), kErrShortRecord);
  EXPECT_EQ(frame.bytes, 8);
  EXPECT_EQ(unit_take_record(14, buf.data(), 5, frame, take_errors | take_end), kDone);
  EXPECT_EQ(buf[4], 1000004);
  EXPECT_EQ(frame.bytes, 4 * 616652);
  EXPECT_EQ(unit_take_record(14, buf.data(), 3, frame, take_errors | take_end), kDone);
  EXPECT_EQ(buf[2], 2000002);
}

// The bytes this process has passed to read calls, from the system's
// accounting; -1 where the system keeps none.
std::int64_t bytes_read_so_far() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::int64_t value = 0;
  // Each line is a name with its colon, then a number. Where the file cannot be opened the first
  // extraction fails, the loop is never entered and -1 is returned.
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

// Passing over the records of a regular file reads their framing, not
// their bytes: far less than the file is read. Records of far more than the
// read-ahead, and records two of which just overflow it, whose last bytes
// each refill would lack.
TEST_F(FramingTest, TakeRecordPassesOverLargeRecordsWithoutReadingThem) {
  struct Case {
    std::int32_t words;  // of the first record; each next one a word longer
    int records;
  };
  for (const Case c : {Case{600000, 20}, Case{16400, 60}}) {
    SCOPED_TRACE(std::to_string(c.records) + " records of " + std::to_string(c.words) + " words");
    write_file("big.bin", "");
    ASSERT_EQ(open_data(35, "big.bin"), kDone);
    std::int64_t file_bytes = 0;
    for (int i = 0; i < c.records; ++i) {
      ASSERT_EQ(write_record(35, counting(c.words + i)), kDone);
      file_bytes += 4 * static_cast<std::int64_t>(c.words + i) + 8;
    }
    ASSERT_EQ(write_record(35, {77}), kDone);
    ASSERT_EQ(unit_rewind(35, handle_none), kDone);
    const std::int64_t before = bytes_read_so_far();
    if (before < 0) GTEST_SKIP() << "the system does not account for bytes read";
    for (int i = 0; i < c.records; ++i) {
      RecordFrame frame;
      ASSERT_EQ(unit_take_record(35, nullptr, 0, frame, take_errors | take_end), kDone);
      ASSERT_EQ(frame.bytes, 4 * (c.words + i));
    }
    std::int32_t last = 0;
    ASSERT_EQ(unit_read_words(35, &last, 1, take_errors | take_end), kDone);
    EXPECT_EQ(last, 77);
    const std::int64_t read = bytes_read_so_far() - before;
    // The first read-ahead, a short read after each record, the accounting
    // file itself.
    EXPECT_LT(read, file_bytes / 8);
    ASSERT_EQ(unit_close(35, handle_none), kDone);
  }
}

// A record read before is read again after a seek to where it starts,
// also once the reads go by position (a large record passed over) and
// after the read-ahead held later bytes; a pipe cannot go back.
TEST_F(FramingTest, SeekReadsARecordAgainFromWhereItStarts) {
  const auto small = counting(3, 10);
  const auto large = counting(50000, 7);
  write_file("f.bin", record_words(small) + record_words(large) + record_words({5}));
  ASSERT_EQ(open_data(37, "f.bin"), kDone);
  RecordFrame frame;
  ASSERT_EQ(unit_take_record(37, nullptr, 0, frame, take_errors), kDone);
  ASSERT_EQ(unit_take_record(37, nullptr, 0, frame, take_errors), kDone);  // by position
  std::int32_t last = 0;
  ASSERT_EQ(unit_read_words(37, &last, 1, take_errors), kDone);
  std::vector<std::int32_t> got(50000);
  ASSERT_EQ(unit_seek(37, 20, take_errors), kDone);
  EXPECT_EQ(unit_position(37), 20);
  ASSERT_EQ(unit_read_words(37, got.data(), 50000, take_errors), kDone);
  EXPECT_EQ(got, large);
  ASSERT_EQ(unit_seek(37, 0, take_errors), kDone);
  ASSERT_EQ(unit_read_words(37, got.data(), 3, take_errors), kDone);
  EXPECT_EQ(std::vector<std::int32_t>(got.begin(), got.begin() + 3), small);
  ASSERT_EQ(unit_read_words(37, got.data(), 50000, take_errors), kDone);
  ASSERT_EQ(unit_read_words(37, &last, 1, take_errors), kDone);
  EXPECT_EQ(last, 5);
  EXPECT_EQ(unit_position(37), static_cast<std::int64_t>(read_file("f.bin").size()));

  ASSERT_EQ(::mkfifo("p", 0600), 0);
  ASSERT_EQ(open_data(38, "p", UnitStatus::must_exist), kDone);
  EXPECT_EQ(unit_seek(38, 0, take_errors), kErrRead);
  EXPECT_EQ(unit_error_cause(38), Cause::other);
}

// A descriptor the unit was given (a standard stream, shared with whoever
// started the program) keeps its offset where the reads stand while large
// records are passed over: at the end once the file is read to its end.
TEST_F(FramingTest, PassingOverOnAGivenDescriptorMovesItsOffset) {
  std::string file;
  for (int i = 0; i < 6; ++i) file += record_words(counting(40000 + i));
  write_file("given.bin", file);
  const int fd = ::open("given.bin", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(unit_attach(36, fd, UnitForm::unformatted, take_errors), kDone);
  RecordFrame frame;
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(unit_take_record(36, nullptr, 0, frame, take_errors | take_end), kDone) << i;
  }
  EXPECT_EQ(unit_take_record(36, nullptr, 0, frame, take_errors | take_end), kEndOfFile);
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), static_cast<off_t>(file.size()));
  ASSERT_EQ(unit_close(36, handle_none), kDone);
  ::close(fd);
}

// Trailing length fields that disagree with the leading ones are noted, on
// a record passed over or stored, small or large; the unit goes on by the
// leading length as every reader does.
TEST_F(FramingTest, TakeRecordTellsTrailingLengthsThatDisagree) {
  const std::string large(400000, 'x');
  struct Case {
    const char* what;
    std::string record;
    bool agree;
    // The two length fields of the piece that disagrees, signs included; both are 0 where the
    // lengths agree.
    std::int32_t lead, trail;
  } cases[] = {
      {"one piece", le(8) + "ABCDEFGH" + le(8), true, 0, 0},
      {"trailing length unlike the leading one", le(8) + "ABCDEFGH" + le(12), false, 8, 12},
      {"trailing length of the other sign", le(8) + "ABCDEFGH" + le(-8), false, 8, -8},
      {"chain marked on either field",
       le(-8) + "ABCDEFGH" + le(8) + le(-4) + "IJKL" + le(-4) + le(4) + "MNOP" + le(-4), true, 0, 0},
      {"chain piece of another size", le(-8) + "ABCDEFGH" + le(8) + le(4) + "IJKL" + le(-5), false, 4,
       -5},
      {"large record", le(400000) + large + le(400000), true, 0, 0},
      {"large record, trailing length unlike", le(400000) + large + le(399996), false, 400000, 399996},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The record holding 77 comes right after the case's own bytes, so it is found only if the
    // unit moved by the leading lengths. With 8 in front and 12 behind, the next record starts at
    // byte 16, not 20.
    write_file("in.bin", c.record + record_words({77}));
    for (const bool pass : {true, false}) {
      ASSERT_EQ(open_data(34, "in.bin", UnitStatus::must_exist), kDone);
      // The large record is 100000 words, and one word is asked for below, so the storing pass has
      // to pass over nearly all of it as well.
      std::vector<std::int32_t> buf(100001);
      RecordFrame frame;
      EXPECT_EQ(unit_take_record(34, pass ? nullptr : buf.data(), 1, frame, take_errors | take_end),
                kDone);
      EXPECT_EQ(frame.lengths_agree, c.agree);
      EXPECT_EQ(frame.lead, c.lead);
      EXPECT_EQ(frame.trail, c.trail);
      std::int32_t w = 0;
      EXPECT_EQ(unit_read_words(34, &w, 1, take_errors | take_end), kDone);
      EXPECT_EQ(w, 77);
      // Closing the units lets the second pass open the file afresh and meet the same record from
      // the top.
      units_close_all();
    }
  }
}

TEST_F(FramingTest, SubrecordChainReadsAsOneRecord) {
  // The leading -8 announces another piece and the leading 4, being positive, ends the chain. The
  // reader joins 8 and 4 data bytes into one record of 12 bytes, or 3 words, with none of the
  // inner length fields among them.
  const std::string chain = le(-8) + "ABCDEFGH" + le(8) + le(4) + "IJKL" + le(-4);
  write_file("chain.bin", chain + chain + chain + record_words({77}));
  ASSERT_EQ(open_data(15, "chain.bin", UnitStatus::must_exist), kDone);

  std::int32_t w[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
  EXPECT_EQ(unit_read_words(15, w, 3, take_errors | take_end), kDone);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(w), 12), "ABCDEFGHIJKL");
  EXPECT_EQ(w[3], kSentinel);

  // Fewer words than the chain holds: the second subrecord is passed over.
  std::int32_t two[3] = {0, 0, kSentinel};
  EXPECT_EQ(unit_read_words(15, two, 2, take_errors | take_end), kDone);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(two), 8), "ABCDEFGH");
  EXPECT_EQ(two[2], kSentinel);

  // More words than the chain holds: error 67 with its 12 bytes stored.
  std::int32_t four[5] = {0, 0, 0, kSentinel, kSentinel};
  EXPECT_EQ(unit_read_words(15, four, 4, take_errors | take_end), kErrShortRecord);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(four), 12), "ABCDEFGHIJKL");
  EXPECT_EQ(four[3], kSentinel);
  EXPECT_EQ(four[4], kSentinel);

  // This record follows the third chain, the one whose read failed with 67, so getting 77 shows
  // that the error still left the unit behind the whole chain.
  std::int32_t last = 0;
  EXPECT_EQ(unit_read_words(15, &last, 1, take_errors | take_end), kDone);
  EXPECT_EQ(last, 77);
}

// Eight of sixteen words are asked for. The other eight are dropped, not kept for the next call,
// which starts with the following record and gets -5 and -6.
TEST_F(FramingTest, ShortReadPassesOverRestOfRecord) {
  write_file("in.bin", record_words(counting(16)) + record_words({-5, -6}));
  ASSERT_EQ(open_data(16, "in.bin", UnitStatus::must_exist), kDone);
  std::vector<std::int32_t> buf(9, kSentinel);
  EXPECT_EQ(unit_read_words(16, buf.data(), 8, take_errors | take_end), kDone);
  EXPECT_EQ(std::vector(buf.begin(), buf.begin() + 8), counting(8));
  EXPECT_EQ(buf[8], kSentinel);
  EXPECT_EQ(unit_read_words(16, buf.data(), 2, take_errors | take_end), kDone);
  EXPECT_EQ(buf[0], -5);
  EXPECT_EQ(buf[1], -6);
}

// A count of 0 or below is a way to skip: each such call uses up one record and leaves the
// caller's word alone, so the third call reads the 9.
TEST_F(FramingTest, ZeroOrNegativeCountPassesOverRecord) {
  write_file("in.bin", record_words(counting(3)) + record_words(counting(2)) + record_words({9}));
  ASSERT_EQ(open_data(17, "in.bin", UnitStatus::must_exist), kDone);
  std::int32_t w = kSentinel;
  EXPECT_EQ(unit_read_words(17, &w, 0, take_errors | take_end), kDone);
  EXPECT_EQ(unit_read_words(17, &w, -4, take_errors | take_end), kDone);
  EXPECT_EQ(w, kSentinel);
  EXPECT_EQ(unit_read_words(17, &w, 1, take_errors | take_end), kDone);
  EXPECT_EQ(w, 9);
}

// The 8 words the record has are stored before the error is returned, and the 8 further words
// asked for keep their old value. A caller that handles 67 can thus use what did arrive.
TEST_F(FramingTest, LongReadGives67AndStoresNoMoreThanTheRecord) {
  write_file("in.bin", record_words(counting(8)) + record_words({42}));
  ASSERT_EQ(open_data(18, "in.bin", UnitStatus::must_exist), kDone);
  std::vector<std::int32_t> buf(17, kSentinel);
  EXPECT_EQ(unit_read_words(18, buf.data(), 16, take_errors | take_end), kErrShortRecord);
  EXPECT_EQ(std::vector(buf.begin(), buf.begin() + 8), counting(8));
  for (std::size_t i = 8; i < buf.size(); ++i) EXPECT_EQ(buf[i], kSentinel) << i;
  EXPECT_EQ(unit_last_error(18), kErrShortRecord);
  // The unit is at the following record all the same.
  EXPECT_EQ(unit_read_words(18, buf.data(), 1, take_errors | take_end), kDone);
  EXPECT_EQ(buf[0], 42);
}

// Here take_end is given without take_errors and is enough to get the end of file back. Asking
// again at the end gives the same answer, and the word stored by the last good read stays as it
// was.
TEST_F(FramingTest, EndOfFileComesBackWithTakeEnd) {
  write_file("empty.bin", "");
  write_file("one.bin", record_words({1}));
  ASSERT_EQ(open_data(19, "empty.bin", UnitStatus::must_exist), kDone);
  ASSERT_EQ(open_data(20, "one.bin", UnitStatus::must_exist), kDone);
  std::int32_t w = kSentinel;
  EXPECT_EQ(unit_read_words(19, &w, 1, take_end), kEndOfFile);
  EXPECT_EQ(unit_read_words(20, &w, 1, take_end), kDone);
  EXPECT_EQ(unit_read_words(20, &w, 1, take_end), kEndOfFile);
  EXPECT_EQ(unit_read_words(20, &w, 1, take_end), kEndOfFile);
  EXPECT_EQ(w, 1);
}

// A file that a reading unit takes whole with its first read ends there
// without another read: still at its end after a second try, and read
// again in full from its start after a rewind or a seek. Bytes added after
// that first read belong to a later connection; before it, they are read.
TEST_F(FramingTest, AFileTakenWholeByTheFirstReadEndsThereAndRereads) {
  write_file("whole.bin", record_words({1, 2}) + record_words({3}));
  unit_declare_role(21, UnitRole::reads);
  ASSERT_EQ(open_data(21, "whole.bin", UnitStatus::must_exist), kDone);
  std::int32_t w[2] = {};
  for (const bool by_seek : {false, true, false}) {
    ASSERT_EQ(unit_read_words(21, w, 2, take_end), kDone);
    EXPECT_EQ(w[1], 2);
    ASSERT_EQ(unit_read_words(21, w, 1, take_end), kDone);
    EXPECT_EQ(w[0], 3);
    EXPECT_EQ(unit_read_words(21, w, 1, take_end), kEndOfFile);
    EXPECT_EQ(unit_read_words(21, w, 1, take_end), kEndOfFile);
    ASSERT_EQ(by_seek ? unit_seek(21, 0, take_errors) : unit_rewind(21, take_errors), kDone);
  }
  // Grown before the first read since the rewind: all of it is read.
  std::ofstream("whole.bin", std::ios::binary | std::ios::app) << record_words({4});
  for (const std::int32_t want : {1, 3, 4}) {
    ASSERT_EQ(unit_read_words(21, w, 1, take_end), kDone);
    EXPECT_EQ(w[0], want);
  }
  EXPECT_EQ(unit_read_words(21, w, 1, take_end), kEndOfFile);
}

// take_errors does not cover the end of a file, so the read ends the process with the number in
// its message, 24, as exit code. EXPECT_EXIT makes that call in a child process, and the test
// itself goes on.
TEST_F(FramingTest, EndOfFileWithoutTakeEndEndsTheProcess) {
  write_file("one.bin", record_words({1}));
  ASSERT_EQ(open_data(21, "one.bin", UnitStatus::must_exist), kDone);
  std::int32_t w = 0;
  ASSERT_EQ(unit_read_words(21, &w, 1, handle_none), kDone);
  EXPECT_EXIT(unit_read_words(21, &w, 1, take_errors), ::testing::ExitedWithCode(24),
              ::testing::Eq("quorex: severe (24): end-of-file during read, unit 21, file " +
                            full("one.bin") + "\n"));
}

// The reverse of the case before: take_end does not cover a record that is too short, so the
// process ends with exit code 67.
TEST_F(FramingTest, ShortRecordWithoutTakeErrorsEndsTheProcess) {
  write_file("in.bin", record_words({1}));
  ASSERT_EQ(open_data(22, "in.bin", UnitStatus::must_exist), kDone);
  std::int32_t w[2] = {};
  EXPECT_EXIT(unit_read_words(22, w, 2, take_end), ::testing::ExitedWithCode(67),
              ::testing::Eq("quorex: severe (67): input statement requires too much data, unit 22, "
                            "file " + full("in.bin") + "\n"));
}

// Damaged files: every one must end the read with error 39, never crash,
// never wait, and never store past the words asked for.
struct BadFile {
  const char* what;
  std::string bytes;
};

// GoogleTest calls this when it prints a parameter. Without it a failure would show the raw bytes
// of the struct instead of the name of the case.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.what; }

// The parameter comes in through WithParamInterface because TestWithParam brings its own
// testing::Test base, and UnitTest already has one.
class BadInputTest : public UnitTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadInputTest, GivesError39WithinTheWordsAsked) {
  write_file("bad.bin", GetParam().bytes);
  ASSERT_EQ(open_data(23, "bad.bin", UnitStatus::must_exist), kDone);
  // Damage has to be found whatever the count: with 0, where there is nothing to store, and with
  // 1000, where a record of 8 bytes would otherwise give 67. The rewind puts each count at the
  // same damaged record.
  for (std::int32_t n : {0, 1, 3, 1000}) {
    ASSERT_EQ(unit_rewind(23, take_errors), kDone);
    // The extra element gives even the count of 0 a word to watch, right behind the last one the
    // read may store.
    std::vector<std::int32_t> buf(static_cast<std::size_t>(n) + 1, kSentinel);
    EXPECT_EQ(unit_read_words(23, buf.data(), n, take_errors | take_end), kErrRead) << "n=" << n;
    EXPECT_EQ(unit_error_cause(23), Cause::other) << "n=" << n;
    EXPECT_EQ(buf.back(), kSentinel) << "n=" << n;
  }
}

// Passing over a record finds the same damage without storing a byte.
TEST_P(BadInputTest, PassingOverGivesError39Too) {
  write_file("bad.bin", GetParam().bytes);
  ASSERT_EQ(open_data(23, "bad.bin", UnitStatus::must_exist), kDone);
  RecordFrame frame;
  EXPECT_EQ(unit_take_record(23, nullptr, 0, frame, take_errors | take_end), kErrRead);
  EXPECT_EQ(unit_error_cause(23), Cause::other);
}

// The cases cut the file inside each part of a record, give lengths beyond its end, or leave a
// chain without its last piece. INT32_MIN is a case of its own because its magnitude does not fit
// in 32 bits. A chain that stops after a complete piece is still damage and not an end of file,
// since its last leading length promised more.
INSTANTIATE_TEST_SUITE_P(
    Damaged, BadInputTest,
    ::testing::Values(
        BadFile{"inside_leading_length", std::string("\x08\x00", 2)},
        BadFile{"inside_data", le(8) + "ABCD"},
        BadFile{"inside_trailing_length", le(8) + "ABCDEFGH" + std::string("\x08", 1)},
        BadFile{"no_trailing_length", le(8) + "ABCDEFGH"},
        BadFile{"length_beyond_file", le(1000) + "ABCDEFGH" + le(1000)},
        BadFile{"large_record_cut_short", le(400000) + std::string(100000, 'x')},
        BadFile{"largest_length", le(INT32_MAX) + "ABCDEFGH" + le(INT32_MAX)},
        BadFile{"largest_negative_length", le(-INT32_MAX) + "ABCDEFGH" + le(8)},
        BadFile{"most_negative_length", le(INT32_MIN) + "ABCDEFGH" + le(8)},
        BadFile{"chain_to_end_of_file", le(-8) + "ABCDEFGH" + le(8)},
        BadFile{"long_chain_to_end_of_file",
                le(-4) + "ABCD" + le(4) + le(-4) + "EFGH" + le(-4) + le(-4) + "IJKL" + le(-4)}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.what); });

// A read call that fails is error 39 too, but one that the system gave:
// the process's own memory file fails with EIO where nothing is mapped.
TEST_F(FramingTest, AReadTheSystemFailsIs39FromTheSystem) {
  ASSERT_EQ(open_data(22, "/proc/self/mem", UnitStatus::must_exist), kDone);
  std::int32_t buf[4] = {};
  EXPECT_EQ(unit_read_words(22, buf, 4, take_errors | take_end), kErrRead);
  EXPECT_EQ(unit_error_cause(22), Cause::system);
  // The next error of the unit, from the content, replaces it.
  write_file("cut.bin", le(8) + "ABCD");
  ASSERT_EQ(open_data(22, "cut.bin", UnitStatus::must_exist), kDone);
  EXPECT_EQ(unit_read_words(22, buf, 4, take_errors | take_end), kErrRead);
  // Both failures carry the number 39; only the cause tells a refused read from bad contents, and
  // it must not keep the value of the earlier error.
  EXPECT_EQ(unit_error_cause(22), Cause::other);
}

TEST_F(FramingTest, EveryCutOfAValidFileEndsCleanlyOrWith39) {
  // Cut a file of records of 8, 0 and 3 words after every byte: at a record
  // boundary reading ends with -1, anywhere else with 39.
  const std::string whole = record_words(counting(8)) + record_words({}) + record_words(counting(3));
  for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
    write_file("cut.bin", whole.substr(0, cut));
    ASSERT_EQ(open_data(24, "cut.bin", UnitStatus::must_exist), kDone);
    ASSERT_EQ(unit_rewind(24, take_errors), kDone);
    Outcome last = kDone;
    int records = 0;
    // Four reads are enough for three records and the end of the file.
    for (int i = 0; i < 4 && last == kDone; ++i) {
      std::int32_t buf[9] = {};
      buf[8] = kSentinel;
      last = unit_read_words(24, buf, 8, take_errors | take_end);
      // The second and third records hold fewer than the 8 words asked for and give 67. That is
      // turned back into kDone so that the loop goes on to the end of the cut file.
      if (last == kDone || last == kErrShortRecord) {
        ++records;
        last = kDone;
      }
      ASSERT_EQ(buf[8], kSentinel);
    }
    // The boundaries follow from the sizes 40, 8 and 20: 0, 40, 48 and 68. A cut at 0 leaves an
    // empty file, which ends like a complete one.
    const bool boundary = cut == 0 || cut == 40 || cut == 48 || cut == 68;
    EXPECT_EQ(last, boundary ? kEndOfFile : kErrRead) << "cut at " << cut;
    units_close_all();
  }
}

TEST_F(FramingTest, DamagedBytesNeverStorePastTheBuffer) {
  const std::string whole = record_words(counting(8)) + record_words({}) + record_words(counting(3));
  for (std::size_t at = 0; at < whole.size(); ++at) {
    // The values push length fields to extremes. In the first one, 32, a 0xfc in byte 0 makes 252,
    // more than the file holds, and a 0x80 in byte 3 makes -2147483616, a chain mark with a huge
    // size.
    for (unsigned char value : {0x00, 0x01, 0x7f, 0x80, 0xfc, 0xff}) {
      std::string damaged = whole;
      damaged[at] = static_cast<char>(value);
      write_file("damaged.bin", damaged);
      ASSERT_EQ(open_data(25, "damaged.bin", UnitStatus::must_exist), kDone);
      Outcome last = kDone;
      // A file of 68 bytes holds at most 8 records.
      for (int i = 0; i < 10 && (last == kDone || last == kErrShortRecord); ++i) {
        std::int32_t buf[5] = {};
        buf[4] = kSentinel;
        last = unit_read_words(25, buf, 4, take_errors | take_end);
        ASSERT_EQ(buf[4], kSentinel) << "byte " << at << " = " << int{value};
      }
      // A short record is no end, so the loop reads on past it. Damage that touches only data, or
      // that puts back the value already there, leaves the framing whole and ends with the end of
      // file.
      EXPECT_TRUE(last == kEndOfFile || last == kErrRead) << "byte " << at << " = " << int{value};
      units_close_all();
    }
  }
}

// The first write cuts the file at the unit's position, here the start, so both old records and
// the loose tail go. The second write continues behind the first and must not cut that away.
TEST_F(FramingTest, WriteOnExistingFileLeavesOnlyWhatWasWritten) {
  const std::string old = record_words(counting(5)) + record_words(counting(6)) + "tail";
  write_file("out.bin", old);
  ASSERT_EQ(open_data(26, "out.bin"), kDone);
  EXPECT_EQ(write_record(26, {9, 8}), kDone);
  EXPECT_EQ(read_file("out.bin"), record_words({9, 8}));
  EXPECT_EQ(write_record(26, {7}), kDone);
  EXPECT_EQ(read_file("out.bin"), record_words({9, 8}) + record_words({7}));
}

// Reading the 5-word record leaves the unit at byte 28. The write puts its 12 bytes there and
// drops everything behind, so the file ends at byte 40 although the old next record was longer.
TEST_F(FramingTest, WriteAfterReadingReplacesTheRest) {
  write_file("rw.bin", record_words(counting(5)) + record_words(counting(6)) + record_words({3}));
  ASSERT_EQ(open_data(27, "rw.bin"), kDone);
  std::int32_t w[5] = {};
  ASSERT_EQ(unit_read_words(27, w, 5, take_errors | take_end), kDone);
  EXPECT_EQ(write_record(27, {-1}), kDone);
  EXPECT_EQ(read_file("rw.bin"), record_words(counting(5)) + record_words({-1}));
}

// Large records passed over leave the descriptor's own offset behind; a
// write after them still lands at the unit's position: after a record read
// whole or passed over, inside the file or at its end.
TEST_F(FramingTest, WriteAfterPassingOverLargeRecordsLandsAtThePosition) {
  const std::vector<std::vector<std::int32_t>> records = {counting(40000), counting(50000, 7),
                                                          counting(60000, 9)};
  struct Case {
    std::size_t taken;  // records taken before the writes
    bool last_read;     // the last of them stored, not passed over
  };
  for (const Case c : {Case{2, false}, Case{2, true}, Case{3, false}, Case{3, true}}) {
    SCOPED_TRACE(std::to_string(c.taken) + (c.last_read ? " taken, the last read" : " passed over"));
    std::string kept;
    std::string file;
    for (std::size_t i = 0; i < records.size(); ++i) {
      file += record_words(records[i]);
      if (i < c.taken) kept += record_words(records[i]);
    }
    write_file("rw.bin", file);
    ASSERT_EQ(open_data(29, "rw.bin"), kDone);
    std::vector<std::int32_t> buf(60000);
    for (std::size_t i = 0; i < c.taken; ++i) {
      const bool read = c.last_read && i + 1 == c.taken;
      const auto n = static_cast<std::int32_t>(records[i].size());
      RecordFrame frame;
      ASSERT_EQ(unit_take_record(29, read ? buf.data() : nullptr, n, frame, take_errors | take_end),
                kDone);
      if (read) {
        EXPECT_TRUE(std::equal(records[i].begin(), records[i].end(), buf.begin()));
      }
    }
    EXPECT_EQ(write_record(29, {-1}), kDone);
    EXPECT_EQ(write_record(29, {-2}), kDone);
    EXPECT_EQ(read_file("rw.bin"), kept + record_words({-1}) + record_words({-2}));
    ASSERT_EQ(unit_close(29, handle_none), kDone);
  }
}

// After the first rewind a read moves the unit on again, so the second rewind is what makes the
// write start at byte 0 and replace all three records.
TEST_F(FramingTest, RewindThenWriteReplacesTheFile) {
  ASSERT_EQ(open_data(28, "out.bin"), kDone);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(write_record(28, counting(4, i)), kDone);
  ASSERT_EQ(unit_rewind(28, handle_none), kDone);
  std::int32_t w[4] = {};
  ASSERT_EQ(unit_read_words(28, w, 4, take_errors | take_end), kDone);
  EXPECT_EQ(w[0], 0);
  ASSERT_EQ(unit_rewind(28, handle_none), kDone);
  EXPECT_EQ(write_record(28, {5}), kDone);
  EXPECT_EQ(read_file("out.bin"), record_words({5}));
}

// Opening alone leaves old contents in place, so a run that writes nothing relies on endfile to
// clear them: it cuts at the position, which is 0 for unit 29. On unit 30 the position is behind
// the new record, which stays.
TEST_F(FramingTest, EndfileEmptiesAnOutputThatGotNoRecord) {
  write_file("untouched.bin", record_words({1, 2}));
  write_file("written.bin", record_words({1, 2}) + record_words({3}));
  ASSERT_EQ(open_data(29, "untouched.bin"), kDone);
  ASSERT_EQ(open_data(30, "written.bin"), kDone);
  ASSERT_EQ(write_record(30, {4}), kDone);
  EXPECT_EQ(unit_endfile(29, take_errors), kDone);
  EXPECT_EQ(unit_endfile(30, take_errors), kDone);
  EXPECT_EQ(read_file("untouched.bin"), "");
  EXPECT_EQ(read_file("written.bin"), record_words({4}));
}

// The end position is counted in bytes, not records: the new record goes to byte 15, after a
// record of 12 bytes and three that belong to none. Endfile then has nothing left to cut.
TEST_F(FramingTest, AppendWritesAfterTheLastByte) {
  write_file("log.bin", record_words({1}) + "xyz");
  ASSERT_EQ(open_data(31, "log.bin", UnitStatus::must_exist, UnitPosition::at_end), kDone);
  EXPECT_EQ(write_record(31, {2, 3}), kDone);
  EXPECT_EQ(unit_endfile(31, take_errors), kDone);
  EXPECT_EQ(read_file("log.bin"), record_words({1}) + "xyz" + record_words({2, 3}));
}

TEST_F(FramingTest, DevNullTakesRecordsOfAnySize) {
  ASSERT_EQ(open_data(32, "/dev/null"), kDone);
  // 262144 words make a record of 1 MiB. The calls after it show that rewind and endfile also
  // succeed on a device, where there is no length to cut.
  const auto big = counting(1 << 18);
  EXPECT_EQ(write_record(32, big), kDone);
  EXPECT_EQ(write_record(32, {1}), kDone);
  EXPECT_EQ(unit_rewind(32, take_errors), kDone);
  EXPECT_EQ(write_record(32, {2}), kDone);
  EXPECT_EQ(unit_endfile(32, take_errors), kDone);
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  // The path must still be a character device afterwards, not a regular file put in its place by
  // one of the calls.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

}  // namespace
}  // namespace twine::test
