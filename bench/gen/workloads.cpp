#include "gen/workloads.h"

#include <array>
#include <cstdio>
#include <string>

namespace bench {
namespace {

// One quantity of a time step: its shape, packing and levels.
struct Field {
  std::string_view kind;
  std::string_view name;
  std::int32_t dim1;
  std::int32_t dim2;
  std::int32_t npack;
  std::vector<std::int32_t> levels;
};

// A field found in both inputs within a step. Split: input A holds its 1st,
// 3rd, ... level and B the 2nd, 4th, ..., so the two inputs alternate pair
// by pair. Duplicated: both inputs hold every level, identical.
struct CommonField {
  Field field;
  bool duplicated;
};

// What one time step holds. Each input lists the common fields first, in the
// same order, then the fields only it has. The merge then writes, for the
// step: the common fields level by level (A's copy of a duplicate), next B's
// own fields (B's name goes first when both inputs start a new name at the
// same step, and B keeps its name group going), last A's own fields (once B
// has moved on to a later step).
struct StepPlan {
  std::int32_t step = 0;
  std::vector<CommonField> common;
  std::vector<Field> b_only;
  std::vector<Field> a_only;
};

std::vector<std::int32_t> levels(std::int32_t first, std::int32_t count, std::int32_t stride) {
  std::vector<std::int32_t> out;
  for (std::int32_t i = 0; i < count; ++i) out.push_back(first + i * stride);
  return out;
}

// Names of the form "S000", kept alive for the views that refer to them.
std::string_view numbered_name(char prefix, int n) {
  static std::array<std::string, 1000> names[26];
  std::string& s = names[prefix - 'A'][static_cast<std::size_t>(n)];
  if (s.empty()) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%c%03d", prefix, n);
    s = buf;
  }
  return s;
}

const std::vector<std::int32_t> kPressure = {100, 250, 500, 850, 1000};

// 64 KiB grids only: two quantities in each input at every step.
StepPlan big_step(int i) {
  StepPlan p;
  p.step = 6 * (i + 1);
  p.a_only = {{"GRID", "TEMP", 128, 64, 1, kPressure}, {"GRID", "HUMI", 128, 64, 1, kPressure}};
  p.b_only = {{"GRID", "UWND", 128, 64, 1, kPressure}, {"GRID", "VWND", 128, 64, 1, kPressure}};
  return p;
}

// Every kind, records from 8 bytes to 1 MiB, packing densities 0 to 32.
StepPlan mixed_step(int i) {
  StepPlan p;
  p.step = 6 * (i + 1);
  p.common = {{{"GRID", "TEMP", 128, 64, 2, levels(10, 16, 10)}, false},
              {{"SPEC", "VORT", 2080, 1, 1, levels(1, 8, 1)}, false}};
  p.b_only = {{"LABL", "NOTE", 1, 1, 1, {0}},
              {"GRID", "PMSL", 320, 160, 8, {0}},
              {"SPEC", "DIVG", 528, 1, 16, levels(1, 3, 1)},
              {"GRID", "STN ", 2, 1, 0, levels(1, 24, 1)},
              {"FOUR", "WAVE", 64, 33, 4, levels(1, 4, 1)},
              {"GRID", "ICE ", 360, 180, 1, {0}},
              {"GRID", "UVEL", 256, 128, 1, levels(500, 2, 350)}};
  p.a_only = {{"GRID", "OROG", 512, 256, 1, {0}},
              {"CHAR", "TEXT", 10, 1, 0, {0}},
              {"GRID", "PCP ", 96, 48, 0, {0}},
              {"GRID", "SST ", 1, 1, 1, levels(1, 32, 1)},
              {"GRID", "CLD ", 128, 64, 32, levels(1, 10, 1)},
              {"FOUR", "TIDE", 40, 20, 16, levels(1, 2, 1)}};
  return p;
}

// 1x1 values, each step all in one input: odd steps in B, even ones in A.
StepPlan small_step(int i) {
  StepPlan p;
  p.step = i + 1;
  std::vector<Field>& own = p.step % 2 == 1 ? p.b_only : p.a_only;
  for (int n = 0; n < 20; ++n) own.push_back({"GRID", numbered_name('S', n), 1, 1, 1, levels(1, 5, 1)});
  return p;
}

// 1x1 values whose levels alternate between A and B.
StepPlan alternating_step(int i) {
  StepPlan p;
  p.step = i + 1;
  for (int n = 0; n < 10; ++n) {
    p.common.push_back({{"GRID", numbered_name('L', n), 1, 1, 1, levels(1, 50, 1)}, false});
  }
  return p;
}

// Mostly pairs found in both inputs, whose B copies are dropped.
StepPlan dups_step(int i) {
  StepPlan p;
  p.step = 6 * (i + 1);
  p.common = {{{"GRID", "TEMP", 128, 64, 2, levels(10, 8, 10)}, true},
              {{"SPEC", "VORT", 2080, 1, 1, levels(1, 4, 1)}, true},
              {{"GRID", "HGT ", 64, 32, 4, levels(1, 6, 1)}, false},
              {{"CHAR", "TEXT", 10, 1, 0, {0}}, true},
              {{"GRID", "STN ", 2, 1, 0, levels(1, 24, 1)}, true}};
  p.b_only = {{"LABL", "NOTE", 1, 1, 1, {0}}};
  return p;
}

PairSpec spec_of(const Field& f, std::int32_t step, std::int32_t level) {
  return {f.kind, step, f.name, level, f.dim1, f.dim2, f.npack};
}

// A pair of a two-input workload and the inputs that hold it: bit 0 for A,
// bit 1 for B.
using Emit = std::function<void(const PairSpec&, unsigned inputs)>;

// Inputs taking turns: `inputs` files, input i (1-based) holding the steps
// i, i + inputs, i + 2 * inputs, ..., so that a merge of them all takes the
// inputs in turn, a step at a time. A step holds two quantities of
// dim1 x dim2 grids at five levels, or, with `ten_names`, ten quantities at
// one level (as many pairs, but ten names to select from).
struct Turns {
  int inputs;
  std::int32_t dim1;
  std::int32_t dim2;
  bool ten_names = false;
};

// The ten quantities of a step of ten names.
constexpr std::string_view kTenNames[] = {"TEMP", "HUMI", "UWND", "VWND", "WIND",
                                          "PRES", "RAIN", "SNOW", "CLOU", "DEWP"};

// Calls `emit` with the input's index (0-based), since a workload of many
// inputs does not fit a bit set. Ends after a whole turn, so that every
// input holds as many steps.
void walk_turns(const Turns& t, std::int64_t bytes_per_input,
                const std::function<void(const PairSpec&, int input)>& emit) {
  std::vector<Field> fields;
  if (t.ten_names) {
    for (std::string_view name : kTenNames) fields.push_back({"GRID", name, t.dim1, t.dim2, 1, {500}});
  } else {
    fields = {{"GRID", "TEMP", t.dim1, t.dim2, 1, kPressure},
              {"GRID", "HUMI", t.dim1, t.dim2, 1, kPressure}};
  }
  std::int64_t bytes = 0;
  for (std::int32_t step = 1; bytes / t.inputs < bytes_per_input || (step - 1) % t.inputs != 0; ++step) {
    const int input = (step - 1) % t.inputs;
    for (const Field& f : fields) {
      for (std::int32_t level : f.levels) {
        const PairSpec p = spec_of(f, step, level);
        bytes += pair_bytes(p);
        emit(p, input);
      }
    }
  }
}

struct Workload {
  std::string_view name;
  std::int64_t bytes_per_input;
  StepPlan (*plan)(int);  // a two-input workload's steps
  Turns turns;            // or, with no plan, inputs taking turns
  std::string_view selected = {};  // the name a selecting merge takes, if any
};

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kSmallPair = 88;  // a 1 x 1 grid's pair, framing included

const Workload kWorkloads[] = {
    {"big", 500 * kMiB, big_step, {}},
    {"mixed", 250 * kMiB, mixed_step, {}},
    {"small", 84 * kMiB, small_step, {}},  // about a million 88-byte pairs
    {"alternating", 84 * kMiB, alternating_step, {}},
    {"dups", 100 * kMiB, dups_step, {}},
    {"many", 64 * kMiB, nullptr, {8, 128, 64}},
    {"many-small", 125000 * kSmallPair, nullptr, {8, 1, 1}},  // a million pairs
    {"wide", 500 * kSmallPair, nullptr, {512, 1, 1}},         // 256,000 pairs
    {"passes", 20 * kSmallPair, nullptr, {10000, 1, 1}},      // 200,000 pairs in 10,000 files
    {"wide-4096", 250 * kSmallPair, nullptr, {4096, 1, 1}},   // about a million pairs
    {"small-chain", 84 * kMiB, small_step, {}},               // the inputs of small
    {"select", 64 * kMiB, nullptr, {8, 128, 64, true}, "WIND"},  // one name of ten selected
    {"split-mixed", 250 * kMiB, mixed_step, {}},              // the inputs of mixed
    {"diff-big", 500 * kMiB, big_step, {}},                   // the inputs of big
    {"diff-small", 84 * kMiB, small_step, {}},                // the inputs of small
    {"diff-last", 84 * kMiB, small_step, {}},                 // the inputs of small
    {"zstd-ms8", 125000 * kSmallPair, nullptr, {8, 1, 1}},    // many-small's, compressed
    {"gzip-ms8", 125000 * kSmallPair, nullptr, {8, 1, 1}},    // many-small's, compressed
    {"zstd-select", 64 * kMiB, nullptr, {8, 128, 64, true}, "WIND"},  // select's, compressed
    {"big-to-zst", 500 * kMiB, big_step, {}},                 // the inputs of big
};

const Workload* find(std::string_view name) {
  for (const Workload& w : kWorkloads) {
    if (w.name == name) return &w;
  }
  return nullptr;
}

// The two-input workloads: A is input 0, B input 1.
void walk_two(const Workload& w, std::int64_t bytes_per_input, const Emit& emit) {
  constexpr unsigned kA = 1, kB = 2;
  std::int64_t bytes_a = 0;
  std::int64_t bytes_b = 0;
  auto out = [&](const PairSpec& p, unsigned inputs) {
    const std::int64_t n = pair_bytes(p);
    if (inputs & kA) bytes_a += n;
    if (inputs & kB) bytes_b += n;
    emit(p, inputs);
  };
  // `out` counts the bytes, so the loop ends once the inputs are big enough.
  int i = 0;
  while ((bytes_a + bytes_b) / 2 < bytes_per_input) {
    const StepPlan plan = w.plan(i++);
    for (const CommonField& c : plan.common) {
      for (std::size_t j = 0; j < c.field.levels.size(); ++j) {
        const unsigned inputs = c.duplicated ? kA | kB : (j % 2 == 0 ? kA : kB);
        out(spec_of(c.field, plan.step, c.field.levels[j]), inputs);
      }
    }
    for (const Field& f : plan.b_only) {
      for (std::int32_t level : f.levels) out(spec_of(f, plan.step, level), kB);
    }
    for (const Field& f : plan.a_only) {
      for (std::int32_t level : f.levels) out(spec_of(f, plan.step, level), kA);
    }
  }
}

}  // namespace

std::vector<std::string> input_names(std::string_view workload) {
  const Workload* w = find(workload);
  if (w == nullptr) return {};
  if (w->plan != nullptr) return {"a", "b"};
  std::vector<std::string> names;
  for (int i = 1; i <= w->turns.inputs; ++i) names.push_back("in" + std::to_string(i));
  return names;
}

bool walk_workload(std::string_view workload, std::int64_t bytes_per_input, const InputEmit& emit) {
  const Workload* w = find(workload);
  if (w == nullptr) return false;
  if (w->plan != nullptr) {
    std::vector<int> held;
    walk_two(*w, bytes_per_input, [&](const PairSpec& p, unsigned inputs) {
      held.clear();
      for (int i = 0; i < 2; ++i) {
        if (inputs >> i & 1u) held.push_back(i);
      }
      emit(p, held);
    });
  } else {
    std::vector<int> held(1);
    walk_turns(w->turns, bytes_per_input, [&](const PairSpec& p, int input) {
      held[0] = input;
      emit(p, held);
    });
  }
  return true;
}

std::int64_t default_bytes_per_input(std::string_view workload) {
  const Workload* w = find(workload);
  return w == nullptr ? 0 : w->bytes_per_input;
}

std::string_view selected_name(std::string_view workload) {
  const Workload* w = find(workload);
  return w == nullptr ? std::string_view() : w->selected;
}

std::vector<std::string_view> workload_names() {
  std::vector<std::string_view> names;
  for (const Workload& w : kWorkloads) names.push_back(w.name);
  return names;
}

}  // namespace bench
