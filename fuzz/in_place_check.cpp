// The check of the fuzz target in_place: the fast paths of the merge of
// small pairs against the plain ones. The fuzzer's bytes drive a generator of 1 to 8 packed-record files
// of small pairs: labels of every kind, shape and packing the length rule
// knows, unused label halves that are not blank or zero, length fields that
// disagree with the label or with each other, files in the other byte
// order, files cut inside a pair and bytes overwritten at random, inputs
// that take turns a step at a time; read-ahead
// buffers of a page, so that pairs straddle their refills; an output block
// of a few hundred bytes to a MiB, in either byte order; and, for some
// runs, a selection of names.
//
// The same files are merged twice: by the plain chain of stages with every
// pair read and written the plain way, and by the chain's fast path
// (ChainTree) with pairs read in place and written as they lie where they
// may, both told to a listener that hears every read or (for inputs of an
// odd length) one that hears only the first pair of each input and the
// reads that end one, which the fast path then gives runs of pairs by their
// bytes where the outputs take them. Every event must be the same (each
// read and what it did with the
// whole pair it left in the buffer, where that pair started and what
// trouble the reader last met, each drop, each pair given out, the
// reader's warnings among them), and so must the counts and the bytes of
// the two outputs: one gathered a block at a time, one written a pair at a
// time as twine writes.
//
// A file with a label that would end the process is rejected first
// (label_scan.h).
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "label_scan.h"
#include "targets.h"
#include "merge/chain.h"
#include "merge/chain_tree.h"
#include "merge/input.h"
#include "records/label.h"
#include "records/reader.h"
#include "records/words.h"
#include "records/wrap32.h"
#include "unitio/gather.h"
#include "unitio/in_place.h"
#include "unitio/lines.h"
#include "unitio/units.h"

namespace {

using namespace twine;
using fuzz::fail;

// The fuzzer's bytes read as the draws of the generator, from the front;
// past their end every draw is the least it may be.
class Draws {
 public:
  Draws(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::size_t remaining_bytes() const { return size_ - at_; }

  template <class T>
  T ConsumeIntegral() {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T) && at_ < size_; ++i) v = v << 8 | data_[at_++];
    return static_cast<T>(v);
  }

  // A value from lo to hi, both included, from as few bytes as the range needs.
  template <class T = int>
  T ConsumeIntegralInRange(T lo, T hi) {
    const std::uint64_t range = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
    std::uint64_t v = 0;
    for (std::uint64_t r = range; r != 0 && at_ < size_; r >>= 8) v = v << 8 | data_[at_++];
    return static_cast<T>(static_cast<std::uint64_t>(lo) + (range == UINT64_MAX ? v : v % (range + 1)));
  }

  bool ConsumeBool() { return (ConsumeIntegral<std::uint8_t>() & 1) != 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr std::int32_t kGathered = 3;  // the output written a block at a time
constexpr std::int32_t kDirect = 4;    // the output written a pair at a time
constexpr std::int32_t kListing = 6;
constexpr std::int32_t kInputBase = 10;  // input k (from 1) on unit 10 + k
constexpr std::int32_t kScan = 90;
constexpr std::size_t kMostInputs = 8;
constexpr std::int32_t kSmallWords = 24;  // as small as the pairs drawn, so both buffers serve

std::string path(const std::string& name) { return fuzz::scratch_path(name); }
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

// ---- the files ------------------------------------------------------------

void put_word(std::string& out, std::uint32_t w, bool big) {
  if (big) w = __builtin_bswap32(w);
  out.append(reinterpret_cast<const char*>(&w), 4);
}

std::uint32_t text(const char* four) {
  std::uint32_t w = 0;
  for (int i = 0; i < 4; ++i) w = w << 8 | static_cast<unsigned char>(four[i]);
  return w;  // the characters as a big-endian integer, as the file holds text
}

// Where a file's steps go: as drawn, or, for inputs that take turns, step
// `turns` * s + `place` for the step s drawn, so that each step of each
// input comes after the same step of the inputs before it and its pairs
// go out together (then most of their pairs plain ones, of packing
// density 1 or -1, which the in-place path takes).
struct StepPlace {
  int turns = 0;  // 0: the steps as drawn
  int place = 0;
};

// One file of pairs as `fd` draws them, in the byte order it draws.
std::string make_file(Draws& fd, StepPlace where) {
  static const char* const kKinds[] = {"GRID", "GRID", "GRID", "CHAR", "LABL", "SPEC", "FOUR", "ZONL"};
  static const char* const kNames[] = {"T   ", "U   ", "P   ", "TEMP"};
  const bool big = fd.ConsumeIntegralInRange(0, 5) == 0;
  const int pairs = fd.ConsumeIntegralInRange(0, 60);
  std::int32_t step = fd.ConsumeIntegralInRange(-2, 3);
  std::string out;
  for (int p = 0; p < pairs && fd.remaining_bytes() > 0; ++p) {
    if (fd.ConsumeIntegralInRange(0, 3) == 0) step += fd.ConsumeIntegralInRange(0, 2);
    // What this pair does unusually (0: nothing; most pairs of inputs that
    // take turns).
    std::uint8_t odd = fd.ConsumeIntegral<std::uint8_t>();
    if (where.turns != 0 && odd % 4 != 0) odd = 0;
    const char* kind = kKinds[fd.ConsumeIntegralInRange(0, 7)];
    const std::uint32_t label[8] = {
        text(kind),
        static_cast<std::uint32_t>(where.turns == 0 ? step : step * where.turns + where.place),
        text(kNames[fd.ConsumeIntegralInRange(0, 3)]),
        static_cast<std::uint32_t>(fd.ConsumeIntegralInRange(-1, 3)),
        static_cast<std::uint32_t>(fd.ConsumeIntegralInRange(0, 4)),
        static_cast<std::uint32_t>(fd.ConsumeIntegralInRange(0, 3)),
        static_cast<std::uint32_t>(fd.ConsumeIntegralInRange(0, 9)),
        static_cast<std::uint32_t>(where.turns == 0
                                       ? fd.ConsumeIntegralInRange(-3, 8) * (odd % 7 == 0 ? 4 : 1)
                                       : 1 - 2 * (fd.ConsumeIntegralInRange(-3, 8) & 1)),
    };
    // The label record: each field a 64-bit word, text then blanks, zero
    // then an integer; with `odd`, other halves than those.
    std::string rec;
    for (int i = 0; i < 8; ++i) {
      const bool is_text = i == 0 || i == 2;
      std::uint32_t other = is_text ? 0x20202020u : 0u;
      if (odd % 11 == 1) other = fd.ConsumeIntegral<std::uint32_t>();
      put_word(rec, is_text ? label[i] : other, big);
      put_word(rec, is_text ? other : label[i], big);
    }
    std::uint32_t lead = 64;
    std::uint32_t trail = 64;
    if (odd % 13 == 2) lead = 4 * fd.ConsumeIntegralInRange(14, 18);
    if (odd % 13 == 3) trail = fd.ConsumeIntegral<std::uint32_t>();
    if (lead != 64) rec.resize(lead, '\0');
    put_word(out, lead, big);
    out += rec;
    put_word(out, trail, big);

    // The data record: about as long as the label says (one to ten words,
    // or none), its words drawn; with `odd`, longer, shorter or framed
    // unlike its label.
    const int words = std::max(0, static_cast<int>(label[4] * label[5]) * 2 +
                                      (odd % 17 == 4 ? fd.ConsumeIntegralInRange(-3, 3) : 0));
    std::string data;
    for (int i = 0; i < words; ++i) put_word(data, fd.ConsumeIntegral<std::uint32_t>(), big);
    const std::uint32_t dlead = static_cast<std::uint32_t>(data.size());
    put_word(out, dlead, big);
    out += data;
    put_word(out, odd % 19 == 5 ? dlead + 4 : dlead, big);
  }
  // Damage: bytes overwritten, or the file cut short.
  const int hits = fd.ConsumeIntegralInRange(0, 3);
  for (int h = 0; h < hits && !out.empty(); ++h) {
    out[fd.ConsumeIntegralInRange<std::size_t>(0, out.size() - 1)] =
        static_cast<char>(fd.ConsumeIntegral<std::uint8_t>());
  }
  if (!out.empty() && fd.ConsumeIntegralInRange(0, 4) == 0) {
    out.resize(fd.ConsumeIntegralInRange<std::size_t>(0, out.size() - 1));
  }
  return out;
}

// ---- the runs -------------------------------------------------------------

struct Setup {
  std::size_t inputs = 0;
  std::size_t block = kGatherBlock;
  bool big_output = false;
  bool select = false;          // only the pairs whose name is not "U"
  bool every_read = true;       // the listener hears every read, not only the first and last
  bool turns = false;           // the inputs take turns a step at a time (StepPlace)
};

bool not_u(const void*, const std::int32_t* label) { return label[kName] != nc4to8("U"); }

// The words of the pair in the input's buffer. Of a damaged pair only its
// label: its data record was not read whole, so the buffer past the words
// read holds what earlier pairs left there, which depends on whether they
// went through the buffer or out as they lay, and the merge never uses it.
std::string words_of(const Input& in, bool damaged = false) {
  std::string s;
  const std::int32_t n = std::min(damaged ? std::min(in.len, kLabelWords) : in.len, kSmallWords + 40);
  for (std::int32_t i = 0; i < n; ++i) s += " " + std::to_string(in.buf[i]);
  return s;
}

// What the reader says it met, after a read that gave a warning (other
// reads leave it as it was).
std::string trouble(ReadNext what) {
  if (what != ReadNext::damaged) return {};
  return " trouble=" + std::to_string(static_cast<int>(last_read_trouble()));
}

// Lists every event with what the reader left, where the reader lists its
// warnings, and writes each dropped pair to the direct output's twin file
// of drops, as twine-chain keeps them.
class LogListener final : public ChainListener {
 public:
  explicit LogListener(bool every_read) : ChainListener(every_read) {}
  void read(const Input& in, ReadNext what) override {
    unit_write_line(kListing, "read " + std::to_string(in.unit) + " " +
                                  std::to_string(static_cast<int>(what)) + " nrr=" +
                                  std::to_string(in.nrr) + " ns=" + std::to_string(in.ns) +
                                  " len=" + std::to_string(in.len) + " at=" +
                                  std::to_string(last_pair_start()) + trouble(what) +
                                  " pos=" + std::to_string(unit_position(in.unit)) +
                                  words_of(in, what == ReadNext::damaged));
  }
  void dropped(const Input& in) override {
    unit_write_line(kListing, "drop " + std::to_string(in.unit) + " nd=" + std::to_string(in.nd) +
                                  words_of(in));
  }
};

struct Result {
  std::string listing;
  std::string gathered;
  std::string direct;
};

Result run(const Setup& s, bool fast) {
  units_close_all();
  setenv("ZANT_ENDIAN", s.big_output ? "big:3,4" : "", 1);
  units_start();
  fuzz::write_whole_file(path("listing"), nullptr, 0);
  open_unit(kListing, path("listing"), UnitForm::formatted, UnitStatus::create_if_missing);

  const std::size_t bytes = s.inputs * kBufferWords * sizeof(std::int32_t);
  void* mem = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1, 0);
  if (mem == MAP_FAILED) fail("no room for the record buffers");
  auto* words = static_cast<std::int32_t*>(mem);
  std::vector<std::int32_t> small(s.inputs * kSmallWords, 0);
  std::vector<Input> inputs;
  for (std::size_t k = 0; k < s.inputs; ++k) {
    const auto unit = static_cast<std::int32_t>(kInputBase + 1 + k);
    open_unit(unit, input_path(k), UnitForm::unformatted, UnitStatus::must_exist);
    unit_take_order_from_file(unit, 64);
    // Both runs keep small pairs in small buffers, as twine-chain does:
    // only the paths differ.
    inputs.push_back(Input{unit, words + k * kBufferWords, small.data() + k * kSmallWords, kSmallWords});
    inputs.back().in_place = fast;
    if (s.select) inputs.back().filter = {not_u, nullptr};
  }
  open_unit(kGathered, path("gathered"), UnitForm::unformatted, UnitStatus::create_if_missing);
  open_unit(kDirect, path("direct"), UnitForm::unformatted, UnitStatus::create_if_missing);
  unit_gather(kGathered, s.block);

  LogListener log(s.every_read);
  auto give_out = [](Input* pair) {
    if (pair == nullptr) {
      unit_write_line(kListing, "end");
      return false;
    }
    unit_write_line(kListing, "pair " + std::to_string(pair->unit) + " len=" + std::to_string(pair->len));
    gather_pair(kGathered, *pair);
    write_pair(kDirect, *pair);
    return true;
  };
  // Pairs given out in runs by their bytes, where the listener does not hear
  // every read and the outputs take file bytes as they lie.
  auto give_run = [&](const PairRun& run) {
    if (run.bytes.at == nullptr) return give_out(run.in);
    gather_run(kGathered, run);
    for (const char* at = run.bytes.at; at < run.bytes.at + run.bytes.size;) {
      std::int32_t data_bytes = 0;
      std::memcpy(&data_bytes, at + 72, sizeof data_bytes);
      const std::size_t size = 80 + static_cast<std::size_t>(data_bytes);
      unit_write_line(kListing, "pair " + std::to_string(run.in->unit) + " len=" +
                                    std::to_string(kLabelWords + data_bytes / 4));
      Outcome outcome = kDone;
      if (!unit_write_in_place(kDirect, at, size, take_errors, outcome) || outcome != kDone) {
        fail("a pair of a run could not be written as it lies");
      }
      run.in->nr = wrap_add(run.in->nr, 1);
      at += size;
    }
    return true;
  };
  if (fast) {
    ChainTree chain(inputs);
    const bool runs = unit_gathers_in_place(kGathered);
    while (give_run(chain.next_run(log, runs))) {
    }
  } else {
    std::vector<Stage> stages = make_chain(inputs);
    while (give_out(chain_next(stages, log))) {
    }
  }
  finish_output(kGathered);
  finish_output(kDirect);
  for (const Input& in : inputs) {
    unit_write_line(kListing, "count " + std::to_string(in.unit) + " " + std::to_string(in.nrr) +
                                  " " + std::to_string(in.nr) + " " + std::to_string(in.nd) + " " +
                                  std::to_string(in.ns) + " " + std::to_string(in.eof));
  }
  units_close_all();
  ::munmap(mem, bytes);
  return {read_file(path("listing")), read_file(path("gathered")), read_file(path("direct"))};
}

std::string first_difference(const std::string& got, const std::string& want) {
  std::size_t line = 0;
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) {
    if (got[at] == '\n') line = at + 1;
    ++at;
  }
  return "\n  fast:  " + got.substr(line, got.find('\n', line) - line) +
         "\n  plain: " + want.substr(line, want.find('\n', line) - line);
}

}  // namespace

namespace twine::fuzz {

void start_in_place(const std::string& parent) {
  make_scratch("in_place_fuzz", parent);
  nc4to8("    ");  // fills machtyp, as the binding does at start-up
  // Read-ahead of one page for every input, kept by the units from run to
  // run: pairs straddle its refills.
  std::vector<std::int32_t> units;
  for (std::size_t k = 0; k < kMostInputs; ++k) units.push_back(kInputBase + 1 + static_cast<std::int32_t>(k));
  units_set_read_ahead(units, 4096);
}

int check_in_place(const std::uint8_t* data, std::size_t size) {
  Draws fd(data, size);
  Setup s;
  s.inputs = fd.ConsumeIntegralInRange<std::size_t>(1, kMostInputs);
  static const std::size_t kBlocks[] = {96, 256, 1000, 4096, kGatherBlock};
  s.block = kBlocks[fd.ConsumeIntegralInRange(0, 4)];
  s.big_output = fd.ConsumeBool();
  s.select = fd.ConsumeIntegralInRange(0, 3) == 0;
  // Told by the input's length rather than drawn, so that the draws stay
  // those older inputs were found with: half the runs with a listener that
  // hears every read, a quarter with a quiet one over inputs that take
  // turns a step at a time.
  s.every_read = size % 2 == 0;
  s.turns = size % 4 == 1;
  for (std::size_t k = 0; k < s.inputs; ++k) {
    const std::string file =
        make_file(fd, s.turns ? StepPlace{static_cast<int>(s.inputs), static_cast<int>(k)} : StepPlace{});
    fuzz::write_whole_file(input_path(k), reinterpret_cast<const std::uint8_t*>(file.data()),
                           file.size());
  }
  for (std::size_t k = 0; k < s.inputs; ++k) {
    units_close_all();
    open_unit(kScan, input_path(k), UnitForm::unformatted, UnitStatus::must_exist);
    unit_take_order_from_file(kScan, 64);
    if (!fuzz::labels_acceptable(kScan)) return -1;  // not added to the corpus
  }

  const Result plain = run(s, false);
  const Result fast = run(s, true);
  if (fast.listing != plain.listing) {
    fail("the fast paths' events differ from the plain ones':" +
         first_difference(fast.listing, plain.listing));
  }
  if (fast.gathered != plain.gathered) fail("the gathered outputs differ");
  if (fast.direct != plain.direct) fail("the outputs written a pair at a time differ");
  return 0;
}

}  // namespace twine::fuzz
