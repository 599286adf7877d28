// The check of the fuzz target of the record reader (targets.h): arbitrary
// bytes as a packed-record file, read through the unit layer's record
// transfer and through the pair reader, and every pair read written back
// and read again; then twine-diff's comparison of the file with itself,
// with its pairs written back and with one bit changed, its pairs taken in
// place and scanned. A file with a label that would end the process is
// rejected first (label_scan.h).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "label_scan.h"
#include "merge/input.h"
#include "records/label.h"
#include "records/reader.h"
#include "records/words.h"
#include "records/writer.h"
#include "targets.h"
#include "tools/diff/diff_compare.h"
#include "tools/diff/diff_text.h"
#include "unitio/units.h"

namespace twine::fuzz {
namespace {

constexpr std::int32_t kScan = 21;  // the first pass
constexpr std::int32_t kIn = 22;    // the reader
constexpr std::int32_t kOut = 23;   // pairs written back
constexpr std::int32_t kListing = 6;

// The most words kept for the round trip of one input.
constexpr std::size_t kKeepWords = 1 << 20;

// Reads every pair the reader gives, checks its status against its length,
// and writes it back; returns the pairs kept.
std::vector<std::vector<std::int32_t>> read_pairs(std::int32_t imax) {
  std::vector<std::vector<std::int32_t>> kept;
  std::size_t kept_words = 0;
  std::vector<std::int32_t> ibuf(static_cast<std::size_t>(imax));
  for (;;) {
    std::int32_t k = 99;
    std::int32_t len = -99;
    fbuffin(kIn, ibuf.data(), imax, k, len);
    if (k == kReadEnd && len != 0) fail("end of input with a length");
    if (k == kReadCut && len != imax) fail("cut pair not as long as the buffer");
    if (k == kReadFull && len != imax) fail("full buffer not as long as the buffer");
    if (k == kReadPair && (len < kLabelWords || len >= imax)) fail("pair length out of range");
    if (k < kReadFull || k > kReadFailed) fail("unknown reader status");
    if (k >= 0) return kept;

    const std::vector<std::int32_t> before(ibuf.begin(), ibuf.begin() + len);
    std::int32_t wk = 0;
    fbufout(kOut, ibuf.data(), len, wk);
    if (wk != kWritten) fail("writing a pair back failed");
    if (!std::equal(before.begin(), before.end(), ibuf.begin())) fail("writer changed the buffer");
    if (kept_words + before.size() <= kKeepWords) {
      kept_words += before.size();
      kept.push_back(before);
    }
  }
}

// Reads the written pairs back: each must come back as it was read.
void check_round_trip(const std::vector<std::vector<std::int32_t>>& kept, std::int32_t imax) {
  unit_endfile(kOut, handle_none);
  unit_rewind(kOut, handle_none);
  std::vector<std::int32_t> ibuf(static_cast<std::size_t>(imax));
  for (const auto& pair : kept) {
    std::int32_t k = 0, len = 0;
    fbuffin(kOut, ibuf.data(), imax, k, len);
    if (k >= 0 || len != static_cast<std::int32_t>(pair.size())) fail("pair not read back");
    if (!std::equal(pair.begin(), pair.end(), ibuf.begin())) fail("pair read back differs");
  }
}

// twine-diff's comparison of files a and b, three ways: the walk side by
// side (with its fall back to the index) with its pairs taken in place where
// they lie, the same walk with every pair scanned, and the index alone. The
// two walks give the same report line for line; the index finds the same
// differences; a file is identical to itself.
void check_comparison(const std::string& a, const std::string& b) {
  static std::int32_t buf_a[kBufferWords], buf_b[kBufferWords];
  struct Way {
    bool in_place, by_index;
  };
  constexpr Way kWays[] = {{true, false}, {false, false}, {true, true}};
  std::vector<std::string> found[3];
  for (int w = 0; w < 3; ++w) {
    DiffInput in_a(31, a, buf_a), in_b(32, b, buf_b);
    in_a.read_in_place(kWays[w].in_place);
    in_b.read_in_place(kWays[w].in_place);
    if (!in_a.open() || !in_b.open()) fail("a file to compare cannot be opened");
    const Selection all;
    SelectionTally tally(all);
    DiffReport report(1 << 20);
    const CompareOutcome out =
        compare_files(in_a, in_b, tally, {false, true, kWays[w].by_index}, report);
    if (out.end != CompareEnd::done) fail("a comparison did not finish");
    if (a == b && report.differs()) fail("a file differs from itself");
    std::vector<std::string>& lines = found[w];
    for (const Difference& d : report.shown()) lines.push_back(difference_line(d));
    const NameCounts t = report.totals();
    lines.push_back(std::to_string(t.compared) + " " + std::to_string(t.identical) + " " +
                    std::to_string(t.only_in_a) + " " + std::to_string(t.only_in_b));
    for (const DiffInput* in : {&in_a, &in_b}) {
      lines.push_back(std::to_string(in->pairs_read()) + " pairs read" +
                      (in->damage() ? ", damaged at " + place_text(in->damage()->at) + ": " +
                                          in->damage()->what
                                    : std::string()));
    }
    unit_close(31, handle_none);
    unit_close(32, handle_none);
  }
  if (found[0] != found[1]) fail("the walk in place and the walk scanned compare differently");
  for (std::vector<std::string>& lines : found) std::sort(lines.begin(), lines.end());
  if (found[0] != found[2]) fail("the walk and the index compare differently");
}

}  // namespace

void start_reader(const std::string& parent) {
  make_scratch("reader_fuzz", parent);
  nc4to8("    ");  // fills machtyp, as the binding does at start-up
}

int check_reader(const std::uint8_t* data, std::size_t size) {
  const std::string in = scratch_path("in");
  const std::string out = scratch_path("out");
  write_whole_file(in, data, size);

  // Fresh connections each time (the same file reopened keeps its position),
  // and the listing's warnings out of sight.
  units_close_all();
  unit_open(kListing, "/dev/null", UnitForm::formatted, UnitStatus::create_if_missing,
            UnitPosition::at_end, handle_none);
  for (std::int32_t unit : {kScan, kIn}) {
    unit_open(unit, in, UnitForm::unformatted, UnitStatus::must_exist, UnitPosition::at_start,
              handle_none);
  }
  unit_open(kOut, out, UnitForm::unformatted, UnitStatus::create_if_missing,
            UnitPosition::at_start, handle_none);

  if (!labels_acceptable(kScan)) return -1;  // not added to the corpus

  // A modest buffer, chosen by the last byte: 8 to 1028 words.
  const std::int32_t imax = 8 + 4 * (size > 0 ? data[size - 1] : 0);
  check_round_trip(read_pairs(imax), imax);
  unit_close(kOut, handle_none);
  check_comparison(in, in);
  check_comparison(in, out);
  if (size > 1) {  // one bit changed where the first byte points
    std::string changed(reinterpret_cast<const char*>(data), size);
    changed[data[0] % size] = static_cast<char>(changed[data[0] % size] ^ 1);
    const std::string other = scratch_path("changed");
    write_whole_file(other, reinterpret_cast<const std::uint8_t*>(changed.data()), size);
    check_comparison(in, other);
  }
  return 0;
}

}  // namespace twine::fuzz
