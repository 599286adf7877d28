// Reading record pairs: statuses, warnings, cut and damaged pairs, and what
// the reader may and may not store in the caller's buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "records/label.h"
#include "records/reader.h"
#include "support/child.h"
#include "unit_fixture.h"

namespace twine::test {
namespace {

constexpr std::int32_t kIn = 11;
constexpr std::int32_t kUnset = 0x5a5a5a5a;  // marks words the reader must not touch

const std::string kUnexpectedEnd = "WARNING: UNEXPECTED END OF FILE\n";
const std::string kReadError = "WARNING: ERROR OCCURRED DURING READ\n";

// A small pair: 3 x 2 values, one per 64-bit word: 12 data words.
Label small_label() { return Label{"GRID", 7, "TEMP", 850, 3, 2, 0, 1}; }
// A pair of two data words.
Label tiny_label() { return Label{"GRID", 8, "WIND", 500, 1, 1, 0, 1}; }

std::vector<std::int32_t> counting(std::int32_t n) {
  std::vector<std::int32_t> words;
  for (std::int32_t i = 1; i <= n; ++i) words.push_back(i);
  return words;
}

// The 64 data bytes of a label record, without its framing.
std::string label_bytes(const Label& l) { return label_record(l).substr(4, 64); }

struct Call {
  std::int32_t k;
  std::int32_t len;
  std::optional<Label> label = std::nullopt;  // the label expected in words [0, 8)
};

struct ReadCase {
  const char* what;
  std::string file;
  std::int32_t imax;
  std::vector<Call> calls;
  std::string listing;
};

class Reader : public UnitFiles {};

TEST_F(Reader, StatusesAndWarnings) {
  const Label a = small_label();
  const Label b = tiny_label();
  const std::int32_t la = 8 + data_words(a);  // 20
  const std::int32_t lb = 8 + data_words(b);  // 10
  Label no_data = a;
  no_data.dim1 = no_data.dim2 = 0;
  Label negative = a;
  negative.dim1 = -3;
  negative.dim2 = 5;
  const std::string full = pair(a);
  // Data records larger than the read-ahead: passed over by seeking.
  const Label large{"GRID", 9, "WIND", 250, 200, 200, 0, 1};
  const std::int32_t ll = 8 + data_words(large);  // 80008
  const std::string large_pair = pair(large);

  const ReadCase cases[] = {
      {"empty file", "", 100, {{0, 0}}, ""},
      {"two pairs, then the end", pair(a) + pair(b), 100, {{-1, la, a}, {-1, lb, b}, {0, 0}}, ""},
      {"data fill the buffer exactly", pair(a), la, {{-2, la, a}, {0, 0}}, ""},
      {"one word to spare", pair(a), la + 1, {{-1, la, a}}, ""},
      {"pair with no data words", pair(no_data) + pair(b), 100, {{-1, 8, no_data}, {-1, lb, b}}, ""},
      {"file ends after a label", label_record(a), 100, {{2, la, a}}, kUnexpectedEnd},
      {"label record of eight words", record_words(counting(8)) + pair(b), 100, {{2, 0}}, kReadError},
      {"file ends inside a label record", full.substr(0, 30), 100, {{2, 0}}, kReadError},
      {"longer label record gives up its first 16 words",
       record(label_bytes(a) + "surplus!") + data_record(a) + pair(b), 100,
       {{-1, la, a}, {-1, lb, b}, {0, 0}}, ""},
      {"data record longer than the label implies",
       label_record(a) + record_words(counting(15)) + pair(b), 100, {{-1, la, a}, {-1, lb, b}}, ""},
      {"data record shorter than the label implies",
       label_record(a) + record_words(counting(11)) + pair(b), 100, {{2, la, a}}, kReadError},
      {"file ends inside a data record", full.substr(0, full.size() - 6), 100, {{2, la, a}},
       kReadError},
      // avail = imax + 8 against the pair's len of 28; the second line is 60 characters.
      {"pair too large for the buffer, then the next pair", pair(a) + pair(b), lb,
       {{1, lb, a}, {-2, lb, b}, {0, 0}},
       "WARNING: SPECIFIED SIZE OF BUFFER ARRAY TOO SMALL\n"
       "         SIZE SPECIFIED:        18, SIZE REQUIRED:        28\n"},
      {"pair too large, buffer holds the label only", pair(a) + pair(b), 8,
       {{1, 8, a}, {1, 8, b}, {0, 0}},
       "WARNING: SPECIFIED SIZE OF BUFFER ARRAY TOO SMALL\n"
       "         SIZE SPECIFIED:        16, SIZE REQUIRED:        28\n"
       "WARNING: SPECIFIED SIZE OF BUFFER ARRAY TOO SMALL\n"
       "         SIZE SPECIFIED:        16, SIZE REQUIRED:        18\n"},
      {"data record larger than the read-ahead", large_pair + pair(b), 100000,
       {{-1, ll, large}, {-1, lb, b}, {0, 0}}, ""},
      {"file ends inside a large data record", large_pair.substr(0, 200000), 100000,
       {{2, ll, large}}, kReadError},
      {"large data record shorter than the label implies",
       label_record(large) + record_words(counting(60000)) + pair(b), 100000, {{2, ll, large}},
       kReadError},
      // Negative dimensions give a record shorter than its own label: a
      // damaged pair, whose data record is passed over.
      {"label with negative dimensions", label_record(negative) + record_words(counting(3)) + pair(b),
       100, {{2, 8, negative}, {-1, lb, b}}, kReadError},
  };

  // Each case is read as well through fbuffin_split with a small buffer of
  // kSmall words beside the record buffer: the same statuses, words and
  // listing, the pair in the small buffer exactly when its words fit. And
  // the same in two calls, the label and then the data record read or
  // passed over: passing over stores no data word but gives the same
  // statuses, words and listing, damage included.
  enum class Way { whole, split, label_then_data, label_then_pass };
  constexpr std::int32_t kSmall = 10;  // the tiny pair fits exactly
  for (const Way way : {Way::whole, Way::split, Way::label_then_data, Way::label_then_pass}) {
    for (const ReadCase& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", way " + std::to_string(static_cast<int>(way)));
      fresh_units();
      open_file(kIn, "in", c.file);
      // Room past each buffer's capacity shows any store beyond it.
      std::vector<std::int32_t> buf(static_cast<std::size_t>(std::max(c.imax, 8) + 32), kUnset);
      std::vector<std::int32_t> small(kSmall + 32, kUnset);
      const bool with_small = way != Way::whole;
      std::int32_t* at = buf.data();
      for (std::size_t n = 0; n < c.calls.size(); ++n) {
        SCOPED_TRACE("call " + std::to_string(n + 1));
        const Call& want = c.calls[n];
        std::int32_t* const before = at;
        std::fill(buf.begin(), buf.end(), kUnset);
        std::fill(small.begin(), small.end(), kUnset);
        std::int32_t k = 99, len = 99;
        const PairBuffers to{buf.data(), c.imax, small.data(), kSmall};
        if (way == Way::whole) {
          fbuffin(kIn, buf.data(), c.imax, k, len);
        } else if (way == Way::split) {
          fbuffin_split(kIn, to, k, len, at);
        } else {
          const PairStart start = fbuffin_label(kIn, to);
          k = start.k;
          len = start.len;
          if (start.label) {
            at = start.at;
            if (way == Way::label_then_data) {
              fbuffin_data(kIn, start, k, len);
            } else {
              fbuffin_pass(kIn, start, k, len);
            }
          } else {
            EXPECT_EQ(start.at, nullptr);
          }
        }
        EXPECT_EQ(k, want.k);
        EXPECT_EQ(len, want.len);
        if (!with_small || len == 0) {
          // No label accepted: the buffer of the last label stays the one.
          EXPECT_EQ(at, before);
        } else {
          EXPECT_EQ(at, len <= kSmall ? small.data() : buf.data());
        }
        if (want.label) {
          const auto label = memory_label(*want.label);
          EXPECT_EQ(std::vector<std::int32_t>(at, at + 8), label);
        }
        // Nothing is stored past the words reported (past the label when
        // the data were passed over), nor in the other buffer but the label
        // in the small one (where a label goes first); with no label,
        // nothing at all.
        const std::size_t stored =
            static_cast<std::size_t>(way == Way::label_then_pass ? std::min(len, 8) : len);
        for (std::vector<std::int32_t>* v : {&buf, &small}) {
          std::size_t from = 0;
          if (v->data() == at) {
            from = stored;
          } else if (v == &small && len > 0) {
            from = 8;
          }
          for (std::size_t i = from; i < v->size(); ++i) {
            ASSERT_EQ((*v)[i], kUnset) << (v == &small ? "small " : "") << "word " << i;
          }
        }
      }
      EXPECT_EQ(listing(), c.listing);
    }
  }
}

// A read the system fails is no damage of the input to go on from: the run
// ends with the unit report. (The process's memory file fails with EIO
// where nothing is mapped.)
TEST_F(Reader, AReadTheSystemFailsEndsTheRunWith39) {
  const ChildRun run = run_in_child([] {
    unit_open(kIn, "/proc/self/mem", UnitForm::unformatted, UnitStatus::must_exist,
              UnitPosition::at_start, handle_none);
    std::vector<std::int32_t> buf(100, kUnset);
    std::int32_t k = 0;
    std::int32_t len = 0;
    fbuffin(kIn, buf.data(), 100, k, len);
  });
  EXPECT_EQ(run.status, 39);
  EXPECT_EQ(run.err, "quorex: severe (39): error during read, unit 11, file /proc/self/mem\n");
  EXPECT_EQ(listing(), "");
}

TEST_F(Reader, LabelFieldsComeBackInMemoryForm) {
  // Integer fields written as full 64-bit big-endian values (negative ones
  // with a first half of all ones), character fields with other text in
  // characters 5 to 8: only the second halves of integers and the first
  // halves of text are taken.
  const std::vector<std::int32_t> file_label = {
      0x53504543, 0x41424344,  // "SPEC" + "ABCD"
      -1,         -1,          // step -1
      0x54454d50, 0x20202020,  // "TEMP"
      -1,         -500,        // level
      0,          2,           // dim1
      7,          1,           // dim2, first half not zero
      -1,         INT_MIN,     // aux
      -1,         -1,          // npack -1 counts as 1
  };
  open_file(kIn, "in", record_words(file_label) + record_words(counting(8)));
  std::vector<std::int32_t> buf(40, kUnset);
  std::int32_t k = 0, len = 0;
  fbuffin(kIn, buf.data(), 40, k, len);
  EXPECT_EQ(k, -1);
  EXPECT_EQ(len, 16);
  const std::vector<std::int32_t> label = {bytes_word("SPEC"), -1, bytes_word("TEMP"), -500,
                                           2, 1, INT_MIN, -1};
  EXPECT_EQ(std::vector<std::int32_t>(buf.begin(), buf.begin() + 8), label);
  EXPECT_EQ(std::vector<std::int32_t>(buf.begin() + 8, buf.begin() + 16), counting(8));
}

TEST_F(Reader, TextDataArrivesInReadingOrder) {
  // A CHAR record holds text as big-endian integers: A and E in the top bytes.
  const Label l{"CHAR", 1, "NOTE", 0, 1, 1, 0, 0};
  ASSERT_EQ(data_words(l), 2);
  open_file(kIn, "in", label_record(l) + record_words({0x41424344, 0x45464748}));
  std::int32_t buf[10] = {};
  std::int32_t k = 0, len = 0;
  fbuffin(kIn, buf, 10, k, len);
  EXPECT_EQ(k, -2);
  EXPECT_EQ(buf[8], bytes_word("ABCD"));
  EXPECT_EQ(buf[9], bytes_word("EFGH"));
}

TEST_F(Reader, CutPairKeepsItsFirstDataWords) {
  // The listing's example: 128 x 64 values need 16400 words against 108.
  const Label big{"GRID", 1, "TEMP", 0, 128, 64, 0, 1};
  open_file(kIn, "in", pair(big) + pair(tiny_label()));
  std::vector<std::int32_t> buf(200, kUnset);
  std::int32_t k = 0, len = 0;
  fbuffin(kIn, buf.data(), 100, k, len);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(len, 100);
  for (int i = 8; i < 100; ++i) ASSERT_EQ(buf[i], 1000 + i - 7) << "word " << i;
  EXPECT_EQ(buf[100], kUnset);
  EXPECT_EQ(listing(),
            "WARNING: SPECIFIED SIZE OF BUFFER ARRAY TOO SMALL\n"
            "         SIZE SPECIFIED:       108, SIZE REQUIRED:     16400\n");
  fbuffin(kIn, buf.data(), 100, k, len);
  EXPECT_EQ(k, -1);
  EXPECT_EQ(buf[kStep], 8);
}

}  // namespace
}  // namespace twine::test
