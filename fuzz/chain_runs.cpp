// The runs of the fuzz target of the merge of many inputs (chain_runs.h).
#include "chain_runs.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "fuzz_files.h"
#include "label_scan.h"
#include "merge/chain.h"
#include "merge/chain_tree.h"
#include "merge/input.h"
#include "merge/merge_rule.h"
#include "records/label.h"
#include "records/words.h"
#include "unitio/lines.h"
#include "unitio/units.h"

namespace twine::fuzz {
namespace {

constexpr std::int32_t kOutput = 3;
constexpr std::int32_t kListing = 6;
// With kMostInputs at 64 the inputs take units 11 to 74, so the units from 90 up never meet them.
constexpr std::int32_t kInputBase = 10;  // input k (from 1) on unit 10 + k
constexpr std::int32_t kScan = 90;       // the first pass
constexpr std::int32_t kDefA = 91;       // the two-input merges of the definition
constexpr std::int32_t kDefB = 92;
constexpr std::int32_t kDefOut = 93;

std::string path(const std::string& name) { return scratch_path(name); }
std::string input_path(std::size_t k) { return path("in" + std::to_string(k + 1)); }

std::string read_file(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void open_unit(std::int32_t unit, const std::string& file, UnitForm form, UnitStatus status) {
  if (unit_open(unit, file, form, status, UnitPosition::at_start, take_errors) != kDone) {
    fail("cannot open " + file);
  }
}

// Every unit closed, and the listing on `file` (emptied) or nowhere.
void fresh_units(const std::string& listing) {
  // The unit numbers are the same from run to run, so every unit of the run before must be closed
  // before one is opened again.
  units_close_all();
  if (listing.empty()) {
    open_unit(kListing, "/dev/null", UnitForm::formatted, UnitStatus::create_if_missing);
  } else {
    write_whole_file(listing, nullptr, 0);
    open_unit(kListing, listing, UnitForm::formatted, UnitStatus::create_if_missing);
  }
}

// The end of the record that starts at `at`, or `size` when its leading
// length field does not fit or is negative (a record in pieces).
std::size_t record_end(const std::uint8_t* data, std::size_t at, std::size_t size) {
  // Callers keep `at` at or below `size`, so the subtraction cannot wrap. A record is its data
  // between two 4-byte length fields: a leading length of 24 at offset 100 ends it at 132. The
  // trailing field is not compared, and the sum is taken in 64 bits so that a huge length cannot
  // overflow.
  if (size - at < 4) return size;
  std::int32_t len = 0;
  std::memcpy(&len, data + at, 4);
  if (len < 0 || static_cast<std::uint64_t>(len) + 8 > size - at) return size;
  return at + 8 + static_cast<std::size_t>(len);
}

}  // namespace

std::size_t cut_inputs(const std::uint8_t* data, std::size_t size) {
  const std::size_t n = 2 + (size > 0 ? data[0] : 0) % (kMostInputs - 1);
  // The header is n bytes, the number byte and n - 1 record counts. A first byte of 65 gives 65 %
  // 63 = 2, so 4 inputs, and the records start at offset 4. An input shorter than its header
  // leaves every file empty.
  std::size_t at = std::min(size, n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t from = at;
    // The last input takes the remainder without a walk, so each byte after the header lands in
    // exactly one file.
    if (k + 1 == n) {
      at = size;
    } else {
      // A count byte past the end of the data reads as 0 records; a byte of 33 gives 1.
      const int records = 1 + k < size ? data[1 + k] % 32 : 0;
      for (int r = 0; r < records && at < size; ++r) at = record_end(data, at, size);
    }
    write_whole_file(input_path(k), data + from, at - from);
  }
  return n;
}

bool inputs_acceptable(std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    units_close_all();
    open_unit(kScan, input_path(k), UnitForm::unformatted, UnitStatus::must_exist);
    if (!labels_acceptable(kScan)) return false;
  }
  return true;
}

namespace {

// Record buffers for the inputs of one run: fresh zero pages.
class Buffers {
 public:
  explicit Buffers(std::size_t n) : bytes_(n * kBufferWords * sizeof(std::int32_t)) {
    // New pages read as zero, so no label of an earlier run can show in the listing, and a page
    // costs memory only once it is touched. The inputs hold bare pointers into this block, which
    // must therefore outlive them.
    void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) fail("no room for the record buffers");
    words_ = static_cast<std::int32_t*>(p);
  }
  ~Buffers() { ::munmap(words_, bytes_); }
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;

  std::int32_t* buffer(std::size_t k) const { return words_ + k * kBufferWords; }

 private:
  std::size_t bytes_;
  std::int32_t* words_;
};

std::string keys(const Input& in) {
  return std::to_string(in.buf[kStep]) + " " + std::to_string(in.buf[kName]) + " " +
         std::to_string(in.buf[kLevel]);
}

// Lists every event where the reader lists its warnings.
class LogListener final : public ChainListener {
 public:
  LogListener() : ChainListener(true) {}
  void read(const Input& in, ReadNext what) override {
    // `given` leaves out the skipped pairs: 7 read with 2 skipped lists 5. That lets a listing
    // made through a selection equal the one of the files filtered first. The keys are listed
    // whatever the read did, so the label words left in the buffer are compared too.
    unit_write_line(kListing, "read " + std::to_string(in.unit) + " " +
                                  std::to_string(static_cast<int>(what)) + " given=" +
                                  std::to_string(in.nrr - in.ns) + " len=" + std::to_string(in.len) +
                                  " " + keys(in));
  }
  void dropped(const Input& in) override {
    unit_write_line(kListing, "drop " + std::to_string(in.unit) + " nd=" + std::to_string(in.nd) +
                                  " " + keys(in));
  }
};

bool selection_takes(const void* context, const std::int32_t* label) {
  return static_cast<const Selection*>(context)->takes(label);
}

}  // namespace

// The low two bits choose the kinds of key: 0 none, 2 a level alone, 1 or 3 a name, joined by a
// step from 128 up. The bound runs from -1 to 2. Byte 181 gives name "U" and step "2:"; byte 150
// gives level ":0" and no name.
Selection draw_selection(std::uint8_t byte) {
  static const char* const kNames[] = {"T", "U", "T,P", "TEMP"};
  Selection s;
  if (byte % 4 == 0) return s;
  const std::string bound = std::to_string(static_cast<int>((byte >> 4) % 4) - 1);
  if (byte % 4 != 2) add_selection(s, SelectKey::name, kNames[(byte >> 2) % 4]);
  if (byte % 4 == 2 || byte >= 128) {
    add_selection(s, byte % 2 == 0 ? SelectKey::level : SelectKey::step,
                  byte % 2 == 0 ? ":" + bound : bound + ":");
  }
  return s;
}

Result run_chain(std::size_t n, bool fast, const Selection& select) {
  fresh_units(path("listing"));
  Buffers buffers(n);
  // The fast path keeps small pairs in small buffers, as twine-chain does.
  constexpr std::int32_t kSmallWords = 24;
  // Sized once for all inputs, because each Input keeps a pointer into it that a later growth
  // would leave dangling.
  std::vector<std::int32_t> small(n * kSmallWords, 0);
  std::vector<Input> inputs;
  for (std::size_t k = 0; k < n; ++k) {
    const auto unit = static_cast<std::int32_t>(kInputBase + 1 + k);
    open_unit(unit, input_path(k), UnitForm::unformatted, UnitStatus::must_exist);
    if (fast) {
      inputs.push_back(Input{unit, buffers.buffer(k), small.data() + k * kSmallWords, kSmallWords});
    } else {
      inputs.push_back(Input{unit, buffers.buffer(k)});
    }
    // The filter keeps the address of `select`, which must stay alive until the run is over.
    if (!select.takes_all()) inputs.back().filter = {selection_takes, &select};
  }
  open_unit(kOutput, path("out"), UnitForm::unformatted, UnitStatus::create_if_missing);

  LogListener log;
  auto give_out = [](Input* pair) {
    if (pair == nullptr) {
      unit_write_line(kListing, "end");
      return false;
    }
    unit_write_line(kListing, "pair " + std::to_string(pair->unit) + " " + keys(*pair));
    write_pair(kOutput, *pair);
    return true;
  };
  if (fast) {
    ChainTree chain(inputs);
    while (give_out(chain.next(log))) {
    }
    give_out(chain.next(log));  // an ended chain stays ended, and quiet
  } else {
    std::vector<Stage> stages = make_chain(inputs);
    while (give_out(chain_next(stages, log))) {
    }
    // The same extra call as on the fast path, so that both listings close with the same number of
    // "end" lines.
    give_out(chain_next(stages, log));
  }
  finish_output(kOutput);

  Result r;
  for (const Input& in : inputs) {
    // In the order of Counts: read, merged, dropped, skipped. The read count includes the skipped
    // pairs.
    r.counts.push_back({in.nrr, in.nr, in.nd, in.ns});
    unit_write_line(kListing, "count " + std::to_string(in.unit) + " " + std::to_string(in.eof) +
                                  " " + std::to_string(in.read));
  }
  // The units are closed before their files are read back, so that the bytes compared are the
  // finished ones.
  units_close_all();
  r.listing = read_file(path("listing"));
  r.output = read_file(path("out"));
  return r;
}

namespace {

// One two-input merge of the definition, the driver's loop: A from file
// `a` (input 1 itself when `first`), whose pairs came from the inputs
// `a_from`, B from input `b_index`. Adds to `counts` what it reads, and
// returns where each pair written came from.
std::vector<std::size_t> merge_two(const std::string& a, bool first,
                                   const std::vector<std::size_t>& a_from, std::size_t b_index,
                                   const std::string& out, std::vector<Counts>& counts) {
  fresh_units("");
  open_unit(kDefA, a, UnitForm::unformatted, UnitStatus::must_exist);
  open_unit(kDefB, input_path(b_index), UnitForm::unformatted, UnitStatus::must_exist);
  open_unit(kDefOut, out, UnitForm::unformatted, UnitStatus::create_if_missing);
  const Buffers buffers(2);
  Input ia{kDefA, buffers.buffer(0)};
  Input ib{kDefB, buffers.buffer(1)};
  std::int32_t pname = nc4to8("+XYZ");
  std::int32_t pstep = -1;
  std::vector<std::size_t> written;
  for (;;) {
    read_next(ia);
    read_next(ib);
    // One ended input does not stop the loop; merge_choice still decides on what the other has
    // left.
    if (ia.eof && ib.eof) break;
    const MergeDecision d = merge_choice(merge_view(ia), merge_view(ib), pstep, pname);
    if (d.written == Pick::a) {
      write_pair(kDefOut, ia);
      // nrr counts from 1, so the third pair of an intermediate file has its origin at index 2. In
      // the first merge, A is input 1 itself, index 0.
      written.push_back(first ? 0 : a_from.at(static_cast<std::size_t>(ia.nrr - 1)));
    }
    if (d.written == Pick::b) {
      write_pair(kDefOut, ib);
      written.push_back(b_index);
    }
    pstep = d.pstep;
    pname = d.pname;
    // Marks the pairs this choice used up, so that the next round reads past them; a flag already
    // set stays set.
    ia.read = ia.read || d.read_a;
    ib.read = ib.read || d.read_b;
  }
  finish_output(kDefOut);
  if (first) counts[0].read = ia.nrr;
  // The origins are looked up by position, so a pair lost or gained between writing and reading
  // would credit the wrong input.
  if (!first && static_cast<std::size_t>(ia.nrr) != a_from.size()) {
    fail("an intermediate file did not read back whole");
  }
  counts[b_index].read = ib.nrr;
  units_close_all();
  return written;
}

}  // namespace

Result run_definition(std::size_t n) {
  Result r;
  r.counts.resize(n);
  std::vector<std::size_t> from;
  std::string a = input_path(0);
  for (std::size_t k = 1; k < n; ++k) {
    // With three inputs, the first merge writes "t2" and the second reads it and writes
    // "definition".
    const std::string out = path(k + 1 == n ? "definition" : "t" + std::to_string(k + 1));
    from = merge_two(a, k == 1, from, k, out, r.counts);
    a = out;
  }
  // `from` now holds one origin for each pair of the final output. A pair dropped in whichever
  // merge thus counts against the input it first came from: 5 read and 3 left give 2 dropped.
  for (std::size_t origin : from) ++r.counts[origin].merged;
  for (Counts& c : r.counts) c.dropped = c.read - c.merged;
  r.output = read_file(a);
  return r;
}

// The files are replaced in place, so a run that needs the unfiltered inputs must come before this
// call.
void filter_inputs(std::size_t n, const Selection& select) {
  const Buffers buffers(1);
  for (std::size_t k = 0; k < n; ++k) {
    const std::string bytes = read_file(input_path(k));
    fresh_units("");
    open_unit(kScan, input_path(k), UnitForm::unformatted, UnitStatus::must_exist);
    Input in{kScan, buffers.buffer(0)};
    std::string kept;
    std::size_t at = 0;
    // A pair read whole ends where the unit stands after it, so that its
    // bytes are cut as the unit layer frames them, a data record in pieces
    // included.
    while (read_next(in) == ReadNext::pair) {
      const auto end = static_cast<std::size_t>(unit_position(kScan));
      if (select.takes(in.buf)) kept.append(bytes, at, end - at);
      at = end;
      // Marks the pair as used, taken or not, so that the next read moves on.
      in.read = true;
    }
    // From the end of the last whole pair to the end of the file; nothing is added when that pair
    // ended the file.
    kept.append(bytes, at, std::string::npos);
    units_close_all();
    write_whole_file(input_path(k), reinterpret_cast<const std::uint8_t*>(kept.data()),
                           kept.size());
  }
}

}  // namespace twine::fuzz
