// The check of the fuzz target of compressed inputs (targets.h): a gzip,
// xz or zstd file read as the companions read it, by the pair reader on a
// unit that reads the file as its first bytes show (compressed_case.h says
// what the input makes of itself).
//
// Three reads of the file are held to one another:
//   - the reference: what the method's decoder makes of the whole file at
//     once, served to a unit by a filter that gives those bytes and then,
//     when the decoder found damage, the same damage with its reason;
//   - the companions' read, whose filter decodes the file as it goes: it
//     must give exactly the reference's pairs and end as it ends, damage
//     text and all, never failed (a damaged zstd file may give more or
//     fewer of its bytes before the damage: see check_loosely);
//   - a pass over the data records (scan_label, then scan_data without a
//     buffer), which must meet the same pairs and the same end.
// For a file the target compressed itself, the decoder must give back the
// packed-record file it was made from (a prefix of it when cut; all of it,
// then damage, when bytes were appended; all of it when a changed byte
// went unseen), and the companions' read is held to the plain file's read:
// the same pairs and end when nothing was damaged, and otherwise the same
// pairs wherever the decoded bytes are still those of the plain file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compressed_case.h"
#include "fuzz_files.h"
#include "merge/input.h"
#include "records/label.h"
#include "records/words.h"
#include "targets.h"
#include "tools/common/pairs/byte_order_hint.h"
#include "tools/common/pairs/input_unit.h"
#include "tools/common/pairs/pair_scan.h"
#include "unitio/stream_filter.h"
#include "unitio/units.h"

namespace twine::fuzz {
namespace {

constexpr std::int32_t kListing = 6;
constexpr std::int32_t kRead = 41;       // the companions' read
constexpr std::int32_t kPass = 42;       // the pass over the data records
constexpr std::int32_t kReference = 43;  // the reference decoding, served
constexpr std::int32_t kPlain = 44;      // the plain file (made inputs)

// The most decoded bytes the reference holds: a small stream may stand for
// gigabytes, and the reads stop at the pairs the reference holds.
constexpr std::size_t kDecodedCap = std::size_t{1} << 20;

std::int32_t buffer[kBufferWords];

// ---- the reference's filter -----------------------------------------------

// Serves the reference decoding to a unit in place of the file's bytes,
// then tells its damage, if any, as the companions' filter tells damage: at
// the read that has nothing more to give.
class ServedFilter final : public ReadFilter {
 public:
  explicit ServedFilter(const Decoded& d) : d_(d) {}

  ssize_t read(int, char* into, std::size_t n) override {
    if (told_) return -1;
    const std::size_t give = std::min(n, d_.bytes.size() - at_);
    if (give == 0 && d_.damaged) {
      told_ = true;
      return -1;
    }
    std::memcpy(into, d_.bytes.data() + at_, give);
    at_ += give;
    return static_cast<ssize_t>(give);
  }
  bool damaged() const override { return told_; }
  const std::string& reason() const override { return d_.reason; }
  std::string_view method() const override { return "served"; }
  std::size_t memory() const override { return 0; }
  std::int64_t file_bytes_read() const override { return 0; }

 private:
  const Decoded& d_;
  std::size_t at_ = 0;
  bool told_ = false;
};

const Decoded* served = nullptr;

std::unique_ptr<ReadFilter> serve_reference(const char*, std::size_t) {
  return std::make_unique<ServedFilter>(*served);
}

// ---- reading --------------------------------------------------------------

// One scan as a read gives it: for a pair its words and where it ends; for
// the scan that ends the read, what it found.
struct Read {
  ScanStatus status = ScanStatus::end;
  std::int64_t offset = 0;
  std::int64_t end = 0;  // the unit's position after a pair
  std::int32_t len = 0;
  bool has_label = false;
  std::vector<std::int32_t> words;  // the pair, or the label alone
  std::string damage;
  DamageKind kind = DamageKind::read_error;
  Outcome error = kDone;
};

struct Reads {
  std::vector<Read> pairs;
  Read last;
  bool stopped = false;  // at its most pairs or bytes, before its end
};

// Reads the unit's pairs to the first scan that is no pair, to `most`
// pairs, or to the first pair that ends at or past `most_bytes`; with
// `pass`, each data record is passed over unstored.
Reads read_pairs(std::int32_t unit, std::size_t most, bool pass,
                 std::int64_t most_bytes = INT64_MAX) {
  Reads reads;
  for (;;) {
    if (reads.pairs.size() == most ||
        (!reads.pairs.empty() && reads.pairs.back().end >= most_bytes)) {
      reads.stopped = true;
      return reads;
    }
    Scan s;
    if (pass) {
      s = scan_label(unit, buffer, kBufferWords);
      if (s.status == ScanStatus::label) scan_data(unit, nullptr, s);
    } else {
      s = scan_pair(unit, buffer, kBufferWords);
    }
    Read r{s.status, s.offset, 0, s.len, s.has_label, {}, s.damage, s.kind, s.error};
    const std::int32_t kept = s.status == ScanStatus::pair && !pass ? s.len
                              : s.has_label                         ? kLabelWords
                                                                    : 0;
    r.words.assign(buffer, buffer + kept);
    if (s.status != ScanStatus::pair) {
      reads.last = r;
      return reads;
    }
    r.end = unit_position(unit);
    reads.pairs.push_back(std::move(r));
  }
}

const char* status_name(ScanStatus s) {
  switch (s) {
    case ScanStatus::pair: return "pair";
    case ScanStatus::label: return "label";
    case ScanStatus::end: return "end";
    case ScanStatus::damaged: return "damaged";
    case ScanStatus::failed: return "failed";
  }
  return "?";
}

std::string describe(const Read& r) {
  std::string d = std::string(status_name(r.status)) + " at " + std::to_string(r.offset) +
                  ", len " + std::to_string(r.len);
  if (r.status == ScanStatus::pair) return d + ", ending at " + std::to_string(r.end);
  if (r.status == ScanStatus::failed) return d + ", error " + std::to_string(r.error);
  if (r.status != ScanStatus::damaged) return d;
  return d + (r.has_label ? ", label read" : "") + ": " + r.damage + " (" +
         std::string(damage_kind_name(r.kind)) + ")";
}

// Where two scans differ, empty when they do not. A pass over the data
// records holds only the labels.
std::string difference(const Read& a, const Read& b, bool labels_only) {
  const bool same =
      a.status == b.status && a.offset == b.offset && a.end == b.end && a.len == b.len &&
      a.has_label == b.has_label && a.damage == b.damage && a.error == b.error &&
      (a.status != ScanStatus::damaged || a.kind == b.kind) &&
      (labels_only
           ? std::equal(a.words.begin(),
                        a.words.begin() + std::min<std::size_t>(a.words.size(), kLabelWords),
                        b.words.begin(),
                        b.words.begin() + std::min<std::size_t>(b.words.size(), kLabelWords))
           : a.words == b.words);
  if (same) return {};
  return describe(a) + (a.words == b.words ? "" : " (its words differ)") + " against " +
         describe(b);
}

void expect_same(const Read& a, const Read& b, bool labels_only, const std::string& what) {
  if (const std::string d = difference(a, b, labels_only); !d.empty()) fail(what + ": " + d);
}

// `a` and `b` read the same pairs and end alike; a read stopped at its
// most pairs is compared over those.
void expect_same_reads(const Reads& a, const Reads& b, bool labels_only, const std::string& what) {
  const std::size_t n = std::min(a.pairs.size(), b.pairs.size());
  for (std::size_t i = 0; i < n; ++i) {
    expect_same(a.pairs[i], b.pairs[i], labels_only, what + ", pair " + std::to_string(i + 1));
  }
  if (a.pairs.size() != b.pairs.size()) {
    fail(what + ": " + std::to_string(a.pairs.size()) + " pairs against " +
         std::to_string(b.pairs.size()));
  }
  if (a.stopped || b.stopped) return;
  expect_same(a.last, b.last, labels_only, what + ", the end");
}

void open_input(std::int32_t unit, const std::string& path) {
  if (unit_open(unit, path, UnitForm::unformatted, UnitStatus::must_exist, UnitPosition::at_start,
                take_errors) != kDone) {
    fail("cannot open " + path);
  }
}

// ---- the checks -----------------------------------------------------------

// The read of a damaged zstd file against its decoding. Where a call of the
// library decodes blocks straight into the room it is given and then finds
// damage, it counts none of what it made: so the bytes given before the
// damage depend on the room each call had, and the read and the reference
// may stop at different pairs. Both give the frame's bytes, though: the
// same pairs as far as both go, and the one that stops first stops at the
// stream's damage, where the other reads on.
void check_loosely(const Reads& read, const Reads& reference, const Decoded& d) {
  const std::size_t n = std::min(read.pairs.size(), reference.pairs.size());
  for (std::size_t i = 0; i < n; ++i) {
    expect_same(read.pairs[i], reference.pairs[i], false,
                "the damaged zstd file against its decoding, pair " + std::to_string(i + 1));
  }
  const std::string stream = "the decompression stops there (" + d.reason + ")";
  auto stops_first = [&](const Reads& shorter, const Reads& longer, const char* which) {
    if (shorter.last.damage != stream || shorter.last.offset != longer.pairs[n].offset) {
      fail(std::string(which) + " stops at " + describe(shorter.last) +
           ", not at the stream's damage where the other reads on");
    }
  };
  if (read.stopped) {
    if (read.pairs.size() <= reference.pairs.size()) {
      fail("the damaged zstd file reads past its decoding's bytes");
    }
    stops_first(reference, read, "the decoding");
    return;
  }
  if (read.last.status != ScanStatus::damaged) {
    fail("a damaged zstd file ends with " + describe(read.last));
  }
  if (read.pairs.size() < reference.pairs.size()) stops_first(read, reference, "the read");
  if (read.pairs.size() > reference.pairs.size()) stops_first(reference, read, "the decoding");
  if (read.pairs.size() == reference.pairs.size() && read.last.damage != reference.last.damage &&
      read.last.damage != stream && reference.last.damage != stream) {
    expect_same(read.last, reference.last, false,
                "the damaged zstd file against its decoding, the end");
  }
  if (read.pairs.size() == reference.pairs.size() && read.last.offset != reference.last.offset) {
    fail("the damaged zstd file ends at " + describe(read.last) + " where its decoding ends at " +
         describe(reference.last));
  }
  if (read.last.damage == stream && unit_stream_damage(kRead) != d.reason) {
    fail("the stream's damage is \"" + unit_stream_damage(kRead) + "\" where the decoding has \"" +
         d.reason + "\"");
  }
}

// The decoder against the packed-record file the target compressed.
void check_decoding(const CompressedCase& c, const Decoded& d) {
  const bool prefix = d.bytes.size() <= c.plain.size() &&
                      std::equal(d.bytes.begin(), d.bytes.end(), c.plain.begin());
  switch (c.damage) {
    case Damage::none:
      if (d.damaged || d.capped || d.bytes != c.plain) {
        fail("the decoder does not give back what was compressed");
      }
      break;
    case Damage::cut: {
      if (!prefix) fail("a cut stream decodes to more than a prefix of what was compressed");
      const bool at_frame_end =
          std::find(c.frame_ends.begin(), c.frame_ends.end(), c.file.size()) != c.frame_ends.end();
      if (d.damaged == at_frame_end) {
        fail(at_frame_end ? "a stream cut where a frame ends is damaged: " + d.reason
                          : "a stream cut inside a frame decodes without damage");
      }
      break;
    }
    case Damage::flip:
      if (!d.damaged && !d.capped && d.bytes != c.plain) {
        fail("a changed byte goes unseen and changes the data");
      }
      break;
    case Damage::append:
      if (!d.damaged || d.bytes != c.plain) fail("bytes appended to the stream are not its damage");
      break;
  }
}

// The companions' read of a file the target compressed, against the plain
// file's read: the same pairs as long as the decoded bytes are the plain
// file's, and the same end too when they are all of them.
void check_against_plain(const CompressedCase& c, const Decoded& d, const Reads& read,
                         const std::string& plain_path, bool loose) {
  open_input(kPlain, plain_path);
  take_byte_order_from_file(kPlain);
  const Reads plain = read_pairs(kPlain, SIZE_MAX, false);
  if (!d.damaged && !d.capped && d.bytes == c.plain) {
    expect_same_reads(read, plain, false, "the compressed file against the plain file");
    return;
  }
  const std::size_t common = static_cast<std::size_t>(
      std::mismatch(d.bytes.begin(), d.bytes.end(), c.plain.begin(), c.plain.end()).first -
      d.bytes.begin());
  std::size_t shared = 0;  // the plain file's pairs within the bytes both hold
  while (shared < plain.pairs.size() &&
         plain.pairs[shared].end <= static_cast<std::int64_t>(common)) {
    ++shared;
  }
  if (read.pairs.size() < shared && !read.stopped && !loose) {
    fail("the compressed file ends with " + describe(read.last) + " before the " +
         std::to_string(shared) + " pairs it shares with the plain file");
  }
  for (std::size_t i = 0; i < std::min(shared, read.pairs.size()); ++i) {
    expect_same(
        read.pairs[i], plain.pairs[i], false,
        "the damaged compressed file against the plain file, pair " + std::to_string(i + 1));
  }
}

// The read of a compressed file against its decoding: the same pairs, and
// where the decoding was not capped the same end, the stream's damage with
// the library's reason where the read met it.
void check_strictly(const Reads& read, const Reads& reference, const Decoded& d) {
  if (read.stopped != d.capped) {
    fail(read.stopped ? "the compressed file gives more pairs than its decoding holds"
                      : "the compressed file ends with " + describe(read.last) +
                            " before the pairs of its capped decoding");
  }
  expect_same_reads(read, reference, false, "the compressed file against its decoding");
  if (d.capped) return;
  if (read.last.status == ScanStatus::failed) fail("the read of a compressed file failed");
  if (unit_stream_damage(kRead) != unit_stream_damage(kReference)) {
    fail("the stream's damage is \"" + unit_stream_damage(kRead) + "\" where the decoding has \"" +
         unit_stream_damage(kReference) + "\"");
  }
}

}  // namespace

void start_compressed(const std::string& parent) {
  make_scratch("compressed_fuzz", parent);
  ensure_machtyp();
}

int check_compressed(const std::uint8_t* data, std::size_t size) {
  CompressedCase c;
  if (!make_case(data, size, c)) return -1;
  const std::string file = scratch_path("in");
  write_whole_file(file, reinterpret_cast<const std::uint8_t*>(c.file.data()), c.file.size());
  const std::string plain_path = scratch_path("plain");
  if (c.made) {
    write_whole_file(plain_path, reinterpret_cast<const std::uint8_t*>(c.plain.data()),
                     c.plain.size());
  }

  // Fresh connections each time (the same file reopened keeps its position).
  units_close_all();
  unit_open(kListing, "/dev/null", UnitForm::formatted, UnitStatus::create_if_missing,
            UnitPosition::at_end, handle_none);

  // The reference: the whole file decoded at once, or the file itself when
  // its first bytes are no compressed stream's.
  const Compression method =
      compression_of(reinterpret_cast<const unsigned char*>(c.file.data()), c.file.size());
  Decoded d;
  if (method == Compression::none) {
    d.bytes = c.file;
  } else {
    d = decode_whole(method, c.file, kDecodedCap);
  }
  if (c.made && method != Compression::none) check_decoding(c, d);
  served = &d;
  open_input(kReference, file);
  if (method != Compression::none) unit_filter_reads(kReference, serve_reference);
  take_byte_order_from_file(kReference);
  const Reads reference = read_pairs(kReference, SIZE_MAX, false);
  // The reference read's pairs only: where the decoding was capped, its
  // last scan is that of bytes the cap cut. A damaged zstd file may give
  // more of its bytes than the reference did (check_loosely).
  const bool loose = d.damaged && method == Compression::zstd;
  const std::size_t most = loose ? SIZE_MAX : reference.pairs.size() + (d.capped ? 0 : 1);
  const std::int64_t most_bytes = loose ? static_cast<std::int64_t>(kDecodedCap) : INT64_MAX;

  open_input(kRead, file);
  read_as_the_file_shows(kRead);
  const Reads read = read_pairs(kRead, most, false, most_bytes);
  if (loose) {
    check_loosely(read, reference, d);
  } else {
    check_strictly(read, reference, d);
  }

  open_input(kPass, file);
  read_as_the_file_shows(kPass);
  const Reads pass = read_pairs(kPass, most, true, most_bytes);
  expect_same_reads(pass, read, true, "the pass over the data records against the read");

  if (c.made) check_against_plain(c, d, read, plain_path, loose);
  units_close_all();
  served = nullptr;
  return 0;
}

}  // namespace twine::fuzz
