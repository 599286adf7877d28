// Pairs read and written back come out byte for byte as they went in, and
// the writer gives every buffer back as it was.
#include <gtest/gtest.h>

#include <vector>

#include "records/label.h"
#include "records/reader.h"
#include "records/writer.h"
#include "unit_fixture.h"

namespace twine::test {
namespace {

constexpr std::int32_t kIn = 21;
constexpr std::int32_t kOut = 22;
constexpr std::int32_t kBack = 23;
constexpr std::int32_t kImax = 1000;

class RoundTrip : public UnitFiles {
 protected:
  // Reads every pair of `input`, writes each back, and checks that the
  // output has the same bytes and reads back into the same buffers.
  void copy_and_compare(const std::string& input, std::size_t pairs) {
    open_file(kIn, "in", input);
    ASSERT_EQ(unit_open(kOut, dir / "out", UnitForm::unformatted, UnitStatus::create_if_missing,
                        UnitPosition::at_start, take_errors),
              kDone);
    std::vector<std::vector<std::int32_t>> read;
    std::vector<std::int32_t> buf(kImax);
    std::int32_t k = 0, len = 0;
    for (fbuffin(kIn, buf.data(), kImax, k, len); k < 0; fbuffin(kIn, buf.data(), kImax, k, len)) {
      const std::vector<std::int32_t> pair_words(buf.begin(), buf.begin() + len);
      read.push_back(pair_words);
      std::int32_t kw = 0;
      fbufout(kOut, buf.data(), len, kw);
      EXPECT_EQ(kw, -2);
      EXPECT_EQ(std::vector<std::int32_t>(buf.begin(), buf.begin() + len), pair_words)
          << "buffer changed by the writer, pair " << read.size();
    }
    EXPECT_EQ(k, 0);
    EXPECT_EQ(read.size(), pairs);
    EXPECT_EQ(read_file(dir / "out"), input);

    ASSERT_EQ(unit_open(kBack, dir / "out", UnitForm::unformatted, UnitStatus::must_exist,
                        UnitPosition::at_start, take_errors),
              kDone);
    for (const auto& want : read) {
      fbuffin(kBack, buf.data(), kImax, k, len);
      ASSERT_LT(k, 0);
      EXPECT_EQ(std::vector<std::int32_t>(buf.begin(), buf.begin() + len), want);
    }
    EXPECT_EQ(listing(), "");
  }
};

TEST_F(RoundTrip, EveryKindComesBackUnchanged) {
  const std::vector<Label> labels = {
      {"GRID", -1, "TEMP", -10, 4, 3, 7, 0},
      {"GRID", 0, "TEMP", 0, 4, 3, -7, 1},
      {"GRID", 5, "PRES", 1000, 10, 10, 0, -4},
      {"SPEC", 6, "VORT", 850, 20, 1, 0, 4},
      {"FOUR", 7, "DIVG", 250, 3, 2, 0, 1},
      {"CHAR", 8, "NOTE", 0, 5, 1, 0, 0},
      {"LABL", 9, "INFO", 0, 3, 7, 0, 1},
  };
  std::string input;
  for (const Label& l : labels) input += pair(l);
  copy_and_compare(input, labels.size());
}

// With two integer words per floating word, floating values travel with
// their halves exchanged: every value, or the header words of a packed
// record. This host never has that machine type; it is set by hand here to
// show the reader's and the writer's exchanges undo each other.
TEST_F(RoundTrip, FloatingHalvesAreExchangedAndRestored) {
  struct Restore {
    MachTyp saved = machtyp;
    ~Restore() { machtyp = saved; }
  } restore;
  machtyp.intsize = 2;
  const Label floats{"GRID", 1, "TEMP", 0, 2, 2, 0, 0};
  const Label packed{"SPEC", 2, "VORT", 0, 8, 1, 0, 4};
  std::string input = pair(floats) + pair(packed);

  open_file(kIn, "peek", input);
  std::vector<std::int32_t> buf(kImax);
  std::int32_t k = 0, len = 0;
  fbuffin(kIn, buf.data(), kImax, k, len);
  EXPECT_EQ(len, 16);
  EXPECT_EQ(std::vector<std::int32_t>(buf.begin() + 8, buf.begin() + 16),
            (std::vector<std::int32_t>{1002, 1001, 1004, 1003, 1006, 1005, 1008, 1007}));
  fbuffin(kIn, buf.data(), kImax, k, len);
  EXPECT_EQ(len, 22);
  // Three header values exchanged, the packed words after them as they were.
  EXPECT_EQ(std::vector<std::int32_t>(buf.begin() + 8, buf.begin() + len),
            (std::vector<std::int32_t>{2002, 2001, 2004, 2003, 2006, 2005, 2007, 2008, 2009, 2010,
                                        2011, 2012, 2013, 2014}));

  copy_and_compare(input, 2);
}

}  // namespace
}  // namespace twine::test
