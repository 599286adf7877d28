// Damaged files: the pairs before the damage are dumped, the damage is
// reported where it is, and the text still makes a file of the good pairs.
#include <cerrno>
#include <cstring>

#include "tools/tool_run.h"

namespace twine::test {
namespace {

// The 16 words of a label record in file form, to be spoiled one at a time.
std::vector<std::int32_t> file_label_words(const Label& l) {
  const std::string rec = label_record(l);
  std::vector<std::int32_t> words(16);
  std::memcpy(words.data(), rec.data() + 4, 64);
  return words;
}

TEST_F(ToolRun, DamageIsReportedWherePairsStopBeingWhole) {
  const Label good{"GRID", 1, "T", 1, 3, 1, 0, 1};      // 6 data words, 104 bytes in all
  const Label next{"GRID", 2, "T", 1, 3, 1, 0, 1};
  const std::string whole = pair(next);
  std::vector<std::int32_t> high_step = file_label_words(next);
  high_step[2] = -1;
  std::vector<std::int32_t> long_name = file_label_words(next);
  long_name[5] = 0x41414141;
  // The data record with a trailing length field of 20 bytes instead of 24.
  std::string bad_trail = data_record(next);
  const std::int32_t twenty = 20;
  bad_trail.replace(bad_trail.size() - 4, 4, reinterpret_cast<const char*>(&twenty), 4);
  // The data record in two pieces, a chain that twine reads as one record
  // but writes in one piece: 16 bytes marked as continued, then 8.
  const auto le = [](std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const std::string six = data_record(next).substr(4, 24);
  const std::string pieces = le(-16) + six.substr(0, 16) + le(16) + le(8) + six.substr(16) + le(-8);
  // The label record with a trailing length field of 60 bytes instead of 64.
  std::string bad_label_trail = label_record(next);
  const std::int32_t sixty = 60;
  bad_label_trail.replace(bad_label_trail.size() - 4, 4, reinterpret_cast<const char*>(&sixty), 4);

  struct Case {
    std::string damage;    // bytes after the good pair
    bool label_shown;      // the damaged pair's label line appears as a comment
    std::string what;
  } cases[] = {
      {whole.substr(0, whole.size() - 3), true,
       "the file ends inside the data record, or the record cannot be read"},
      {label_record(next), true, "the file ends after the label"},
      {label_record(next) + record_words({1, 2, 3, 4, 5}), true,
       "data record of 5 words where 6 words belong"},
      {label_record(next) + record_words({1, 2, 3, 4, 5, 6, 7}), true,
       "data record of 7 words where 6 words belong"},
      {label_record(next) + record("abcdefghijklmnopqrstuvw"), true,
       "data record of 23 bytes where 6 words belong"},
      {label_record(next) + bad_trail + whole, true,
       "data record of 6 words whose trailing length field says 20 bytes"},
      {label_record(next) + pieces + whole, true,
       "data record of 6 words in 2 pieces, which twine writes as one"},
      {bad_label_trail + data_record(next) + whole, false,
       "label record of 16 words whose trailing length field says 60 bytes"},
      {record_words({1, 2, 3, 4, 5, 6, 7, 8}) + whole, false,
       "label record of 8 words where 16 words belong"},
      {"\x40\x00\x00", false, "the file ends inside the label record, or the record cannot be read"},
      {record_words(high_step) + data_record(next), true,
       "the step does not fit 32 bits (high half -1)"},
      {record_words(long_name) + data_record(next), true,
       "characters 5 to 8 of the name are not blanks"},
      {label_record({"GRID", 2, "T", 1, 3, 1, 0, 33}) + record_words({1}), true,
       "packing density 33 outside -32..32"},
      {label_record({"GRID", 2, "T", 1, -3, 1, 0, 1}) + record(""), true,
       "the label implies a data record of -6 words"},
      {label_record({"GRID", 2, "T", 1, 2147483642, 1, 0, 0}) + record(""), true,
       "the label implies a data record of -2147483654 words"},
      {label_record({"GRID", 2, "T", 1, 1000, 1000, 0, 1}), true,
       "the label implies 2000000 data words, more than the 616644 that twine can hold"},
  };
  const std::string good_text =
      "# file f\n"
      "pair      1 @          0  GRID         1  T            1     3     1     0     1\n"
      "data 6\n"
      "        1011        1012        1013        1014        1015        1016\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "f", pair(good) + c.damage);
    const test::Run run = dump({"f"});
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "twine-dump: f: pair 2 at byte 104: " + c.what +
                           "; twine-dump f | twine-gen -o NEW keeps the pairs before it\n");
    const std::string label_comment =
        c.label_shown ? "# pair      2 @        104  GRID         2  T            1" : "";
    EXPECT_EQ(run.out.substr(0, good_text.size() + label_comment.size()), good_text + label_comment);
    EXPECT_TRUE(run.out.ends_with("# damaged: " + c.what + "\n")) << run.out;

    // The text up to the damage makes a file of the good pair.
    const test::Run salvage = gen({"-o", "g"}, run.out);
    EXPECT_EQ(salvage.status, 0) << salvage.err;
    EXPECT_EQ(read_file(dir / "g"), pair(good));
  }
}

TEST_F(ToolRun, FilesAfterADamagedOneAreStillDumped) {
  write_file(dir / "bad", pair({"GRID", 1, "T", 1, 3, 1, 0, 1}).substr(0, 50));
  write_file(dir / "good", pair({"GRID", 1, "T", 1, 1, 1, 0, 1}));
  const test::Run run = dump({"bad", "good", "--check"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.err,
            "twine-dump: bad: pair 1 at byte 0: the file ends inside the label record, or the "
            "record cannot be read; twine-dump bad | twine-gen -o NEW keeps the pairs before it\n");
  EXPECT_EQ(run.out, "good: 1 pairs in merge order\n");
}

// A read that the system fails says nothing about the file's content: it is
// reported as an error of the file, after the pairs read before it. The
// summary passes over large data records by position, with reads of its own.
TEST_F(ToolRun, AReadTheSystemFailsIsAFileErrorNotDamage) {
  write_file(dir / "f", pair({"GRID", 1, "T", 1, 3, 1, 0, 1}) + pair({"GRID", 2, "T", 1, 3, 1, 0, 1}));
  const test::Run run = dump({"--labels", "f"}, fault_env("read,readv", "/f", EIO, 1));
  EXPECT_EQ(run.status, 39);
  EXPECT_EQ(run.err, "twine-dump: f: cannot read it: Input/output error; check its disk, or copy "
                     "the file again\n");
  EXPECT_EQ(run.out,
            "# file f\n"
            "pair      1 @          0  GRID         1  T            1     3     1     0     1\n"
            "pair      2 @        104  GRID         2  T            1     3     1     0     1\n");

  std::string large;
  for (std::int32_t step = 1; step <= 4; ++step) large += pair({"GRID", step, "U", 1, 200, 200, 0, 1});
  write_file(dir / "g", large);
  const test::Run sum = dump({"--summary", "g"}, fault_env("pread", "/g", EIO, 2));
  EXPECT_EQ(sum.status, 39);
  EXPECT_EQ(sum.err, "twine-dump: g: cannot read it: Input/output error; check its disk, or copy "
                     "the file again\n");
  // The two pairs passed over before the failed read, then the error.
  EXPECT_NE(sum.out.find("\nU     GRID           200x200  1             1          1          1"
                         "        2          1          2          2         640160\n"),
            std::string::npos)
      << sum.out;
  EXPECT_TRUE(sum.out.ends_with("\nmerge order: not known: the file could not be read to its end\n"
                                "error: g: cannot read it: Input/output error; check its disk, or "
                                "copy the file again\n"))
      << sum.out;
}

}  // namespace
}  // namespace twine::test
