// Writing record pairs: the file form of label and text data, what each
// imax writes, failed writes, and the caller's buffer given back unchanged.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "records/label.h"
#include "records/writer.h"
#include "unit_fixture.h"
#include "unitio/units.h"

namespace twine::test {
namespace {

constexpr std::int32_t kOut = 13;

class Writer : public UnitFiles {
 protected:
  // A failed ASSERT here leaves only this helper; the calling test carries on and fails at its
  // later checks.
  void open_output(const std::string& name) {
    ASSERT_EQ(unit_open(kOut, dir / name, UnitForm::unformatted, UnitStatus::create_if_missing,
                        UnitPosition::at_start, take_errors),
              kDone);
  }
};

TEST_F(Writer, LabelGoesOutAsEightBigEndianWords) {
  open_output("out");
  // The negative fields and INT_MIN show that a sign is not carried into the first half of the
  // file's 64-bit value.
  const Label l{"GRID", -1, "TEMP", -5, 3, -2, INT_MIN, -1};
  std::vector<std::int32_t> buf = memory_label(l);
  std::int32_t k = 0;
  // An imax of 8 covers the label alone, so the data record that follows has no bytes, only its
  // two zero length words.
  fbufout(kOut, buf.data(), 8, k);
  EXPECT_EQ(k, -2);
  // Text fields: characters reversed under this host's byte order, then
  // four blanks; integer fields: a zero first half, also for negative values.
  const std::string label = "DIRG    " + le(0) + le(-1) + "PMET    " + le(0) + le(-5) + le(0) +
                            le(3) + le(0) + le(-2) + le(0) + le(INT_MIN) + le(0) + le(-1);
  EXPECT_EQ(read_file(dir / "out"), le(64) + label + le(64) + le(0) + le(0));
  EXPECT_EQ(buf, memory_label(l));
}

TEST_F(Writer, TextDataGoOutAsBigEndianWords) {
  open_output("out");
  std::vector<std::int32_t> buf = memory_label(Label{"CHAR", 1, "NOTE", 0, 1, 1, 0, 0});
  buf.push_back(bytes_word("ABCD"));
  buf.push_back(bytes_word("EFGH"));
  const std::vector<std::int32_t> before = buf;
  std::int32_t k = 0;
  fbufout(kOut, buf.data(), 10, k);
  EXPECT_EQ(k, -2);
  const std::string file = read_file(dir / "out");
  // The label record takes 4 + 64 + 4 = 72 bytes and the two data words take 4 + 8 + 4 = 16, so
  // the data record starts at offset 72.
  ASSERT_EQ(file.size(), 72u + 16u);
  EXPECT_EQ(file.substr(72), le(8) + "DCBAHGFE" + le(8));
  EXPECT_EQ(buf, before);
}

TEST_F(Writer, ImaxDecidesWhichRecordsAreWritten) {
  struct Case {
    std::int32_t imax;
    std::string data;  // framed data record after the label record, if any
  };
  // With imax at 0 or below, only the label record is written. From 1 to 8 an empty data record
  // follows it. Above 8 the data record holds imax - 8 words: 11 gives three words, 12 bytes, and
  // 104 stays out. This label implies two data words, so the count comes from imax and not from
  // the label.
  const Case cases[] = {
      {-5, ""},
      {0, ""},
      {1, le(0) + le(0)},
      {8, le(0) + le(0)},
      {11, le(12) + le(101) + le(102) + le(103) + le(12)},
  };
  const Label l{"GRID", 4, "TEMP", 1, 1, 1, 0, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.imax);
    // This closes kOut from the case before, so the unit can be connected to the next file.
    fresh_units();
    open_output("out" + std::to_string(c.imax));
    std::vector<std::int32_t> buf = memory_label(l);
    buf.insert(buf.end(), {101, 102, 103, 104});
    std::int32_t k = 0;
    fbufout(kOut, buf.data(), c.imax, k);
    EXPECT_EQ(k, -2);
    // The unit is still open here, so the records must have reached the file by the time fbufout
    // returns.
    EXPECT_EQ(read_file(dir / ("out" + std::to_string(c.imax))), label_record(l) + c.data);
  }
}

TEST_F(Writer, FailedWriteReportsTwoAndRestoresTheBuffer) {
  std::vector<std::int32_t> buf = memory_label(Label{"LABL", 2, "INFO", 0, 1, 1, 0, 1});
  // Twenty different words after the label make up the 28 passed as imax, and a word left changed
  // or moved shows in the comparison with the copy.
  for (int i = 0; i < 20; ++i) buf.push_back(bytes_word("TEXT") + i);
  const std::vector<std::int32_t> before = buf;

  // On Linux this device opens normally but fails each write with "no space left", so the error
  // arises in fbufout and not in the open.
  ASSERT_EQ(unit_open(kOut, "/dev/full", UnitForm::unformatted, UnitStatus::must_exist,
                      UnitPosition::at_start, take_errors),
            kDone);
  std::int32_t k = 0;
  fbufout(kOut, buf.data(), 28, k);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(unit_last_error(kOut), kErrWrite);
  EXPECT_EQ(buf, before);
  // The failure is reported through k and the unit's last error only; no warning line goes to the
  // listing.
  EXPECT_EQ(listing(), "");
}

// A file the process may only read. Root may write any file, so the check
// runs in a child that gives up root first.
TEST_F(Writer, WriteToReadOnlyUnitReportsTwo) {
  const std::string path = dir / "readonly";
  write_file(path, "");
  // The child may run as another user, who needs search permission on the folder to reach the file
  // at all.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  std::vector<std::int32_t> buf = memory_label(Label{"CHAR", 2, "INFO", 0, 2, 1, 0, 0});
  buf.insert(buf.end(), {bytes_word("ABCD"), bytes_word("EFGH"), bytes_word("IJKL"),
                         bytes_word("MNOP")});
  const std::vector<std::int32_t> before = buf;
  // Expectations that fail in the child would not reach the parent, so the results travel in the
  // exit status, one bit for each check: 6, for example, means a wrong unit error (2) and a
  // changed buffer (4). The bits add up to 31 at most, which keeps 100 free for a failed change of
  // user.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) std::_Exit(100);
        unit_open(kOut, path, UnitForm::unformatted, UnitStatus::must_exist,
                  UnitPosition::at_start, handle_none);
        std::int32_t k = 0;
        fbufout(kOut, buf.data(), 12, k);
        const int failures = (k != 2) | (unit_last_error(kOut) != kErrReadOnly) << 1 |
                             (buf != before) << 2 | !read_file(path).empty() << 3 |
                             !read_file(dir / "listing").empty() << 4;
        std::_Exit(failures);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace twine::test
