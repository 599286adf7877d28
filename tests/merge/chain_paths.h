// What the tests of the merge of many inputs share: generated sets of input
// files, and a fixture that runs the plain chain of stages with the plain
// reader, or the fast paths (ChainTree, the reader's in-place path) over
// them through the unit layer, listing every event (each read and what it
// did, each drop, each pair given out, the reader's warnings among them)
// and the counts.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "merge/chain.h"
#include "merge/chain_tree.h"
#include "merge/input.h"
#include "merge/run_pairs.h"
#include "records/label.h"
#include "records/unit_fixture.h"
#include "support/scratch.h"
#include "unitio/in_place.h"
#include "unitio/lines.h"
#include "unitio/units.h"

namespace twine::test {

inline constexpr std::int32_t kOutput = 3;
inline constexpr std::int32_t kListing = 6;
inline constexpr std::int32_t kUnitBase = 10;  // input k (from 1) on unit 10 + k, as twine-chain has them
inline constexpr std::int32_t kSmallWords = 14;

// Record buffers for the inputs of one run: fresh zero pages, as the program
// gets them, of which only what a pair fills is ever touched.
class Buffers {
 public:
  explicit Buffers(std::size_t n) : bytes_(n * kBufferWords * sizeof(std::int32_t)) {
    void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) words_ = static_cast<std::int32_t*>(p);
  }
  ~Buffers() {
    if (words_ != nullptr) ::munmap(words_, bytes_);
  }
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;

  std::int32_t* buffer(std::size_t k) const { return words_ + k * kBufferWords; }
  bool ok() const { return words_ != nullptr; }

 private:
  std::size_t bytes_;
  std::int32_t* words_ = nullptr;
};

inline std::string keys(const Input& in) {
  return std::to_string(in.buf[kStep]) + " " + std::to_string(in.buf[kName]) + " " +
         std::to_string(in.buf[kLevel]);
}

inline const char* read_name(ReadNext what) {
  switch (what) {
    case ReadNext::none: return "none";
    case ReadNext::pair: return "pair";
    case ReadNext::ended: return "ended";
    case ReadNext::damaged: return "damaged";
  }
  return "?";
}

// Lists every event where the reader lists its warnings, so that the
// listing holds the whole sequence in the order it happened. A read counts
// the pairs the input has given, not those it skipped: a run through a
// filter lists what a run over the filtered files lists.
class LogListener final : public ChainListener {
 public:
  explicit LogListener(bool every_read) : ChainListener(every_read) {}
  void read(const Input& in, ReadNext what) override {
    unit_write_line(kListing, "read " + std::to_string(in.unit) + " " + read_name(what) +
                                  " given=" + std::to_string(in.nrr - in.ns) + " len=" +
                                  std::to_string(in.len) + " " + keys(in));
    ++reads_;
    if (what == ReadNext::damaged) ++damaged_;
  }
  void dropped(const Input& in) override {
    unit_write_line(kListing,
                    "drop " + std::to_string(in.unit) + " nd=" + std::to_string(in.nd) + " " + keys(in));
    ++drops_;
  }
  int reads_ = 0;
  int damaged_ = 0;
  int drops_ = 0;
};

enum class Path { plain, tree };

// Whether the listener hears the read of every pair, or only the reads that
// end an input and those of each input's first pair given.
enum class Hearing { every_read, first_and_last };

// The listing a listener that hears only the first pair given and the ends
// makes, from that of one that hears every read.
inline std::string heard_first_and_last(const std::string& listing) {
  std::string kept;
  for (std::size_t at = 0; at < listing.size();) {
    const std::size_t end = std::min(listing.find('\n', at), listing.size());
    const std::string_view line(listing.data() + at, end - at);
    const bool later_pair = line.starts_with("read ") && line.find(" pair given=") != std::string_view::npos &&
                            line.find(" pair given=1 ") == std::string_view::npos;
    if (!later_pair) kept.append(line).append("\n");
    at = end + 1;
  }
  return kept;
}

struct InputCounts {
  std::int32_t read, skipped, merged, dropped;
};

struct RunResult {
  std::string listing;  // events, warnings and counts
  std::string output;
  int reads = 0;
  int damaged = 0;
  int drops = 0;
  int pairs = 0;
  int run_pairs = 0;                 // pairs given out in runs by their bytes
  std::vector<InputCounts> counts;  // per input, in order
};

// Runs one path over the files in1..inN of the fixture's folder (or those
// of another prefix), each input read through `filter`.
class ChainPaths : public UnitFiles {
 protected:
  void write_inputs(const std::vector<std::string>& files, const std::string& prefix = "in") {
    for (std::size_t k = 0; k < files.size(); ++k) write_file(dir / input_name(k, prefix), files[k]);
    inputs_ = files.size();
  }

  RunResult run(Path path, const std::string& prefix = "in", PairFilter filter = {},
                Hearing hearing = Hearing::every_read) {
    fresh_units();
    RunResult r;
    std::vector<Input> inputs;
    Buffers buffers(inputs_);
    if (!buffers.ok()) {
      ADD_FAILURE() << "no address space for " << inputs_ << " record buffers";
      return r;
    }
    // The tree path keeps small pairs in small buffers, as twine-chain
    // does: the pairs of the sets below are of 8 to 20 words, so both kinds
    // of buffer take turns within an input.
    std::vector<std::int32_t> small(inputs_ * kSmallWords, 0);
    for (std::size_t k = 0; k < inputs_; ++k) {
      const auto unit = static_cast<std::int32_t>(kUnitBase + 1 + k);
      EXPECT_EQ(unit_open(unit, dir / input_name(k, prefix), UnitForm::unformatted, UnitStatus::must_exist,
                          UnitPosition::at_start, take_errors),
                kDone);
      if (path == Path::tree) {
        inputs.push_back(Input{unit, buffers.buffer(k), small.data() + k * kSmallWords, kSmallWords});
      } else {
        inputs.push_back(Input{unit, buffers.buffer(k)});
      }
      inputs.back().filter = filter;
      // The plain path reads and writes every pair the plain way; the fast
      // one takes small pairs in place where they lie in the read-ahead.
      inputs.back().in_place = path == Path::tree;
    }
    EXPECT_EQ(unit_open(kOutput, dir / "out", UnitForm::unformatted, UnitStatus::create_if_missing,
                        UnitPosition::at_start, take_errors),
              kDone);

    LogListener log(hearing == Hearing::every_read);
    auto give_out = [&](Input* pair) {
      if (pair == nullptr) {
        unit_write_line(kListing, "end");
        return false;
      }
      unit_write_line(kListing, "pair " + std::to_string(pair->unit) + " len=" +
                                    std::to_string(pair->len) + " " + keys(*pair));
      write_pair(kOutput, *pair);
      ++r.pairs;
      return true;
    };
    if (path == Path::plain) {
      std::vector<Stage> stages = make_chain(inputs);
      while (give_out(chain_next(stages, log))) {
      }
      give_out(chain_next(stages, log));  // an ended chain stays ended, and quiet
    } else {
      // Runs of pairs given by their bytes, with a listener that does not
      // hear every read; one pair at a time otherwise.
      ChainTree chain(inputs);
      auto give_run = [&](const PairRun& run) {
        if (run.bytes.at == nullptr) return give_out(run.in);
        for (const RunPair& p : run_pairs(run)) {
          unit_write_line(kListing, "pair " + std::to_string(run.in->unit) + " len=" +
                                        std::to_string(p.len) + " " + std::to_string(p.step) + " " +
                                        std::to_string(p.name) + " " + std::to_string(p.level));
          Outcome outcome = kDone;
          EXPECT_TRUE(unit_write_in_place(kOutput, p.at, p.size, take_errors, outcome));
          EXPECT_EQ(outcome, kDone);
          ++run.in->nr;
          ++r.pairs;
          ++r.run_pairs;
        }
        return true;
      };
      while (give_run(chain.next_run(log, true))) {
      }
      give_out(chain.next(log));
    }
    finish_output(kOutput);
    for (const Input& in : inputs) {
      r.counts.push_back({in.nrr, in.ns, in.nr, in.nd});
      unit_write_line(kListing, "count " + std::to_string(in.unit) + " given=" +
                                    std::to_string(in.nrr - in.ns) + " nr=" + std::to_string(in.nr) + " nd=" + std::to_string(in.nd) +
                                    " eof=" + std::to_string(in.eof) +
                                    " read=" + std::to_string(in.read));
    }
    r.listing = listing();
    r.output = read_file(dir / "out");
    r.reads = log.reads_;
    r.damaged = log.damaged_;
    r.drops = log.drops_;
    return r;
  }

  // Runs both paths over the same files and expects the same of them: the
  // plain one with a listener that hears every read, the fast one with a
  // listener that hears as `hearing` says.
  RunResult expect_same_paths(const std::vector<std::string>& files,
                              Hearing hearing = Hearing::every_read) {
    write_inputs(files);
    const RunResult plain = run(Path::plain);
    const RunResult tree = run(Path::tree, "in", {}, hearing);
    const std::string want =
        hearing == Hearing::every_read ? plain.listing : heard_first_and_last(plain.listing);
    EXPECT_EQ(tree.listing, want) << first_difference(tree.listing, want);
    EXPECT_TRUE(tree.output == plain.output)
        << "outputs of " << tree.output.size() << " and " << plain.output.size() << " bytes";
    RunResult result = plain;
    result.run_pairs = tree.run_pairs;
    return result;
  }

  static std::string input_name(std::size_t k, const std::string& prefix = "in") {
    return prefix + std::to_string(k + 1);
  }

  // The line where two listings part, for a readable failure.
  static std::string first_difference(const std::string& got, const std::string& want) {
    const auto at = static_cast<std::size_t>(
        std::mismatch(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(std::min(got.size(), want.size())),
                      want.begin())
            .first -
        got.begin());
    const std::size_t line = got.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = line == std::string::npos ? 0 : line + 1;
    return "first difference at line " +
           std::to_string(std::count(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(from), '\n') + 1) +
           ":\n  fast:  " + got.substr(from, got.find('\n', from) - from) +
           "\n  plain: " + want.substr(from, want.find('\n', from) - from);
  }

  std::size_t inputs_ = 0;
};

// The shape of a generated set of inputs.
struct SetShape {
  const char* what;
  int min_inputs, max_inputs;
  int steps;     // steps drawn from -1 .. steps - 2: few steps, labels shared across inputs
  int names;     // names drawn from the first `names` of six
  int most;      // the most pairs an input holds
  int disorder;  // percent of inputs in no order
  int repeats;   // percent of pairs repeated in their input
  int damaged;   // percent of inputs ending on damage
  int empty;     // percent of inputs that are empty
  bool ends = false;  // the six steps are the least and greatest there are, -1 and 0
};

// Steps at the ends of their range, mapped from the steps -1 .. 4 drawn.
inline constexpr std::int32_t kEndSteps[] = {std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::min() + 1,
                                      -1,
                                      0,
                                      std::numeric_limits<std::int32_t>::max() - 1,
                                      std::numeric_limits<std::int32_t>::max()};

class SetMaker {
 public:
  explicit SetMaker(unsigned seed) : rng_(seed) {}

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int percent) { return pick(1, 100) <= percent; }

  std::vector<std::string> set(const SetShape& shape) {
    ends_ = shape.ends;
    std::vector<std::string> files(static_cast<std::size_t>(pick(shape.min_inputs, shape.max_inputs)));
    for (std::size_t k = 0; k < files.size(); ++k) files[k] = file(shape, static_cast<int>(k + 1));
    return files;
  }

  Label label(std::int32_t step, const std::string& name, std::int32_t level, int aux) {
    Label l;
    l.kind = chance(15) ? "CHAR" : "GRID";
    l.step = ends_ ? kEndSteps[step + 1] : step;
    l.name = name;
    l.level = level;
    l.dim1 = pick(0, 3);  // 0: a pair with an empty data record
    l.dim2 = pick(1, 2);
    l.aux = aux;
    return l;
  }

 private:
  // Labels in merge order (steps up; within a step, each name's levels
  // together and rising), then perhaps shuffled, with some repeated.
  std::vector<Label> labels(const SetShape& shape, int aux) {
    static const char* const kNames[] = {"T", "U", "P", "Q", "R", "S"};
    std::vector<std::string> names(kNames, kNames + shape.names);
    std::vector<Label> v;
    const int most = pick(0, shape.most);
    for (int step = -1; step < shape.steps - 1 && static_cast<int>(v.size()) < most; ++step) {
      if (!chance(50)) continue;
      std::shuffle(names.begin(), names.end(), rng_);
      const int count = pick(1, shape.names);
      for (int i = 0; i < count; ++i) {
        for (int level = -1; level <= 3; ++level) {
          if (chance(35)) v.push_back(label(step, names[static_cast<std::size_t>(i)], level, aux));
        }
      }
    }
    if (static_cast<int>(v.size()) > most) v.resize(static_cast<std::size_t>(most));
    if (chance(shape.disorder)) std::shuffle(v.begin(), v.end(), rng_);
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (chance(shape.repeats)) v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), v[i]);
    }
    return v;
  }

  std::string file(const SetShape& shape, int aux) {
    if (chance(shape.empty)) return "";
    std::string bytes;
    for (const Label& l : labels(shape, aux)) bytes += pair(l);
    if (chance(shape.damaged)) bytes += damage(aux, shape.steps);
    return bytes;
  }

  // What ends an input with a read warning, followed by pairs the reader
  // never reaches.
  std::string damage(int aux, int steps) {
    Label bad = label(pick(-1, steps - 2), "T", pick(-1, 3), aux);
    bad.dim1 = 2;
    std::string bytes;
    switch (pick(0, 6)) {
      case 0: {  // cut inside a data record
        const std::string p = pair(bad);
        bytes = p.substr(0, p.size() - 4 - static_cast<std::size_t>(pick(1, 8)));
        break;
      }
      case 1:  // a file that ends after a label
        bytes = label_record(bad);
        break;
      case 2:  // a length field that the file does not hold
        bytes = label_record(bad) + le(1 << 20) + "short";
        break;
      case 3:  // trailing length field unlike the leading one
        bytes = record_words({1, 2, 3}).substr(0, 16) + le(99);
        break;
      case 4:  // a label that implies a negative length
        bad.dim1 = -3;
        bytes = label_record(bad) + record_words({1, 2});
        break;
      case 5:  // a label whose value count overflows
        bad.dim1 = 0x40000002;
        bytes = label_record(bad) + record_words({1});
        break;
      default:  // a pair too large for the buffer, its data cut short
        bad.dim1 = 1000;
        bad.dim2 = 1000;
        bytes = label_record(bad) + record_words({1, 2, 3});
        break;
    }
    return bytes + pair(label(pick(-1, steps - 2), "U", 1, aux));
  }

  std::mt19937 rng_;
  bool ends_ = false;
};

}  // namespace twine::test
