// Writes the seed inputs of the fuzz targets: small valid packed-record
// files of every kind the length rule knows (plus a few near misses), and
// command lines for the binding, and sets of inputs for the merge of many
// (cut as cut_inputs in chain_runs.h cuts them), and the in-place target's
// draws for inputs that take turns.
//
// Usage: make_seeds READER_DIR BINDING_DIR [CHAIN_DIR [IN_PLACE_DIR]]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "records/label.h"
#include "records/words.h"

namespace {

using namespace twine;

void put_word(std::string& s, std::int32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  s.append(b, 4);
}

std::string record(const std::vector<std::int32_t>& words) {
  std::string data;
  for (std::int32_t w : words) put_word(data, w);
  std::string s;
  put_word(s, static_cast<std::int32_t>(data.size()));
  s += data;
  put_word(s, static_cast<std::int32_t>(data.size()));
  return s;
}

// A text field as the file holds it: the characters as a big-endian value.
std::int32_t file_text(const char* text) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(text[i]);
  return static_cast<std::int32_t>(v);
}

struct Seed {
  const char* kind;
  std::int32_t step, level, dim1, dim2, npack;
};

std::vector<std::int32_t> file_label(const Seed& s, const char* name) {
  constexpr std::int32_t blanks = 0x20202020;
  return {file_text(s.kind), blanks, 0, s.step, file_text(name), blanks, 0, s.level,
          0, s.dim1, 0, s.dim2, 0, 7, 0, s.npack};
}

// The data words the length rule asks for after this label.
std::int32_t data_words(const Seed& s) {
  std::int32_t label[8];
  std::memcpy(&label[kKind], s.kind, 4);
  label[kStep] = s.step;
  std::memcpy(&label[kName], "TEMP", 4);
  label[kLevel] = s.level;
  label[kDim1] = s.dim1;
  label[kDim2] = s.dim2;
  label[kAux] = 7;
  label[kNpack] = s.npack;
  std::int32_t len = 0, nwds = 0, npack = 0;
  if (!length_rule(label, machtyp, len, nwds, npack)) return 0;
  return len - kLabelWords * machtyp.machine;
}

std::string pair(const Seed& s, const char* name = "TEMP") {
  std::vector<std::int32_t> data(static_cast<std::size_t>(data_words(s)));
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::int32_t>(i * 7 + 1);
  return record(file_label(s, name)) + record(data);
}

void write(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
}

// A set of inputs as chain_fuzz cuts it: the number of inputs, the records
// of each but the last, then the records.
struct ChainPair {
  std::size_t input;  // from 0
  std::int32_t step;
  const char* name;
  std::int32_t level;
};

// One input of a set: its bytes and the records the cut gives it.
struct ChainFile {
  std::string bytes;
  std::size_t records = 0;
};

// The bytes of a set of inputs as chain_fuzz cuts them. The last input
// takes what remains, so its count is not written.
std::string chain_bytes(const std::vector<ChainFile>& files) {
  std::string bytes(1, static_cast<char>(files.size() - 2));
  std::string body;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (k + 1 < files.size()) bytes.push_back(static_cast<char>(files[k].records));
    body += files[k].bytes;
  }
  return bytes + body;
}

std::vector<ChainFile> chain_files(std::size_t inputs, const std::vector<ChainPair>& pairs) {
  std::vector<ChainFile> files(inputs);
  for (const ChainPair& p : pairs) {
    char name[5] = "    ";  // four characters, blank-filled
    std::memcpy(name, p.name, std::min<std::size_t>(std::strlen(p.name), 4));
    files[p.input].bytes += pair({"GRID", p.step, p.level, 1, 1, 1}, name);
    files[p.input].records += 2;
  }
  return files;
}

std::string chain_seed(std::size_t inputs, const std::vector<ChainPair>& pairs) {
  return chain_bytes(chain_files(inputs, pairs));
}

// A pair of `label` whose data record lies in two pieces: the first with a
// negative leading length (more follows), the second with a plain one. A
// record of fewer than two words stays whole.
std::string pair_in_pieces(const Seed& label, const char* name) {
  const std::string whole = pair(label, name);
  const std::string head = whole.substr(0, 72);  // the label record
  const std::string data = whole.substr(76, whole.size() - 80);
  if (data.size() < 8) return whole;
  const auto first = static_cast<std::int32_t>(data.size() / 2 / 4 * 4);
  std::string pieces;
  put_word(pieces, -first);
  pieces += data.substr(0, static_cast<std::size_t>(first));
  put_word(pieces, -first);
  const auto second = static_cast<std::int32_t>(data.size()) - first;
  put_word(pieces, second);
  pieces += data.substr(static_cast<std::size_t>(first));
  put_word(pieces, second);
  return head + pieces;
}

void write_chain_seeds(const std::string& dir) {
  // Inputs taking turns a step at a time.
  for (std::size_t n : {2u, 8u, 64u}) {
    std::vector<ChainPair> turns;
    for (std::size_t round = 0; round < (n < 64 ? 3 : 1); ++round) {
      for (std::size_t k = 0; k < n; ++k) {
        turns.push_back({k, static_cast<std::int32_t>(k + round * n), "T", 1});
      }
    }
    std::stable_sort(turns.begin(), turns.end(),
              [](const ChainPair& x, const ChainPair& y) { return x.input < y.input; });
    write(dir + "/turns" + std::to_string(n), chain_seed(n, turns));
  }
  // Shared labels, repeats, and one step holding a name per input.
  write(dir + "/shared", chain_seed(4, {{0, 1, "T", 1}, {0, 1, "T", 2}, {0, 2, "U", 1},
                                        {1, 1, "T", 1}, {1, 1, "U", 1}, {1, 3, "T", 1},
                                        {2, 1, "T", 2}, {2, 2, "U", 1}, {2, 2, "U", 1},
                                        {3, 0, "P", 1}, {3, 1, "T", 0}, {3, 3, "T", 1}}));
  write(dir + "/names", chain_seed(5, {{0, 4, "T", 1}, {0, 4, "T", 2}, {1, 4, "U", 1},
                                       {1, 4, "U", 2}, {2, 4, "P", 1}, {2, 4, "T", 3},
                                       {3, 4, "Q", 1}, {3, 5, "T", 1}, {4, 4, "U", 3},
                                       {4, 4, "R", 1}}));
  // Each input ending on damage of its own, a pair the reader never
  // reaches after it: a label alone, a trailing length unlike the leading
  // one, a label implying a negative length, a pair too large for the
  // buffer; and last (the cut stops there) a data record the file ends in.
  {
    std::vector<ChainFile> files =
        chain_files(5, {{0, 1, "T", 1}, {0, 2, "U", 1}, {1, 1, "T", 1}, {1, 2, "T", 1},
                        {2, 1, "U", 1}, {2, 3, "T", 1}, {3, 1, "T", 2}, {3, 2, "U", 1},
                        {4, 1, "T", 1}, {4, 2, "T", 2}});
    const Seed late{"GRID", 3, 1, 1, 1, 1};
    auto add = [&](std::size_t k, std::string damage, std::size_t records) {
      files[k].bytes += damage + pair(late, "U   ");
      files[k].records += records + 2;
    };
    add(0, record(file_label({"GRID", 2, 2, 1, 1, 1}, "T   ")), 1);
    std::string unlike = pair({"GRID", 2, 1, 3, 1, 1}, "T   ");
    unlike[unlike.size() - 4] ^= 0x40;
    add(1, unlike, 2);
    add(2, record(file_label({"GRID", 2, 1, -3, 1, 1}, "T   ")) + record({1, 2}), 2);
    add(3, record(file_label({"GRID", 2, 1, 1000, 1000, 1}, "T   ")) + record({1, 2, 3}), 2);
    const std::string whole = pair({"GRID", 2, 3, 2, 1, 1}, "T   ");
    files[4].bytes += whole.substr(0, whole.size() - 7);
    write(dir + "/damaged", chain_bytes(files));
  }
  // Data records in pieces in the last input (the cut stops at the first),
  // which ends on damage, and a last byte that selects the name T: pairs
  // passed over by the selection are framed as those read.
  {
    std::vector<ChainFile> files(3);
    for (std::size_t k = 0; k < files.size(); ++k) {
      for (std::int32_t step = 1; step <= 3; ++step) {
        const Seed s{"GRID", step, static_cast<std::int32_t>(k), 3, 2, 1};
        const char* name = step % 2 == 0 ? "U   " : "T   ";
        files[k].bytes += (k + 1 == files.size() ? pair_in_pieces(s, name) : pair(s, name)) +
                          pair(s, "T   ");
        files[k].records += 4;
      }
    }
    std::string bytes = chain_bytes(files) + record(file_label({"GRID", 4, 0, 2, 1, 1}, "T   "));
    bytes.push_back(1);  // selects the name T
    write(dir + "/pieces", bytes);
  }
  // Small sets drawn at random, where the merge's decisions meet most
  // often: few inputs, labels shared among them, now and then out of
  // order, repeated, in pieces, empty or ending on damage (a pair the
  // reader never reaches after it).
  std::mt19937 rng(7);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const Seed bad{"GRID", 1, 2, 1, 1, 1};
  const std::string cut = pair(bad, "T   ").substr(0, 80);  // the file ends in the data
  const std::string damage[] = {
      record(file_label(bad, "T   ")),                                     // a label alone
      record(file_label({"GRID", 1, 1, -3, 1, 1}, "T   ")) + record({1}),  // a negative length
      record(file_label({"GRID", 1, 1, 1000, 1000, 1}, "T   ")) + record({1}),  // too large
  };
  for (int set = 1; set <= 24; ++set) {
    std::vector<ChainFile> files(static_cast<std::size_t>(pick(2, 8)));
    for (std::size_t k = 0; k < files.size(); ++k) {
      ChainFile& f = files[k];
      std::vector<Seed> labels(static_cast<std::size_t>(pick(0, 8)));
      for (Seed& l : labels) l = {"GRID", pick(-1, 2), pick(-1, 3), pick(0, 3), pick(1, 2), 1};
      if (pick(1, 10) <= 7) {
        std::sort(labels.begin(), labels.end(), [](const Seed& x, const Seed& y) {
          return x.step != y.step ? x.step < y.step : x.level < y.level;
        });
      }
      for (const Seed& l : labels) {
        const char* name = pick(0, 2) == 0 ? "U   " : "T   ";
        const int copies = pick(1, 10) == 1 ? 2 : 1;  // now and then repeated
        for (int c = 0; c < copies; ++c) {
          // In pieces only in the last input, since the cut stops there.
          const bool pieces = k + 1 == files.size() && pick(1, 5) == 1;
          f.bytes += pieces ? pair_in_pieces(l, name) : pair(l, name);
          f.records += 2;
        }
      }
      if (pick(1, 10) > 3) continue;
      if (k + 1 == files.size() && pick(0, 1) == 0) {
        f.bytes += cut;  // only the last input: the cut stops there
        continue;
      }
      const std::size_t d = static_cast<std::size_t>(pick(0, 2));
      f.bytes += damage[d] + pair({"GRID", 2, 1, 1, 1, 1}, "U   ");
      f.records += (d == 0 ? 1 : 2) + 2;
    }
    write(dir + "/drawn" + std::to_string(set), chain_bytes(files));
  }
  // Out of order, and inputs that end early or are empty.
  write(dir + "/disorder", chain_seed(6, {{0, 5, "T", 1}, {0, 2, "T", 1}, {0, 7, "U", 1},
                                          {2, 3, "T", 1}, {2, 1, "U", 2}, {3, 6, "T", 1},
                                          {3, 6, "T", 0}, {5, 2, "T", 1}, {5, 9, "P", 1}}));
}

// The in-place target's draws (in_place_check.cpp) for inputs that take
// turns a step at a time, of plain small pairs (GRID, 1 x 1, packing 1):
// runs of pairs by their bytes. Each file is `pairs` pairs of `steps` steps,
// its names and levels drawn from `seed`; with `odd`, one pair in seven of
// kind CHAR (written from its words, within a turn) and the last file cut
// inside its last pair.
std::string in_place_turns(int inputs, int pairs, int steps, bool odd, unsigned seed) {
  std::mt19937 rng(seed);
  std::string b;
  b += static_cast<char>(inputs - 1);  // inputs, 1 to 8
  b += static_cast<char>(4);           // the largest output block
  b += static_cast<char>(0);           // the output in the host's byte order
  b += static_cast<char>(1);           // no selection
  for (int k = 0; k < inputs; ++k) {
    b += static_cast<char>(1);      // the host's byte order
    b += static_cast<char>(pairs);
    b += static_cast<char>(2);      // the first step: 0
    for (int p = 0; p < pairs; ++p) {
      const bool next_step = p > 0 && p % (pairs / steps) == 0;
      b += static_cast<char>(next_step ? 0 : 1);
      if (next_step) b += static_cast<char>(1);  // one step on
      b += static_cast<char>(0);                 // nothing unusual
      b += static_cast<char>(odd && p % 7 == 3 ? 3 : 0);  // CHAR or GRID
      b += static_cast<char>(rng() % 4);         // name
      b += static_cast<char>(rng() % 5);         // level
      b += static_cast<char>(1);                 // dim1
      b += static_cast<char>(1);                 // dim2
      b += static_cast<char>(0);                 // aux
      b += static_cast<char>(3);                 // packing 1
      for (int w = 0; w < 2 * 4; ++w) b += static_cast<char>(rng());  // two data words
    }
    const bool cut = odd && k + 1 == inputs;
    b += static_cast<char>(0);                // no bytes overwritten
    b += static_cast<char>(cut ? 0 : 1);      // cut or not
    if (cut) b += static_cast<char>(40);      // ... inside the file's tail
  }
  // Inputs of a length 1 past a multiple of 4 take turns, with a listener
  // that does not hear every read.
  while (b.size() % 4 != 1) b += static_cast<char>(0);
  return b;
}

void write_in_place_seeds(const std::string& dir) {
  write(dir + "/turns3", in_place_turns(3, 30, 3, false, 1));
  write(dir + "/turns8", in_place_turns(8, 24, 4, false, 2));
  write(dir + "/turns4_odd", in_place_turns(4, 40, 4, true, 3));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "usage: make_seeds READER_DIR BINDING_DIR [CHAIN_DIR [IN_PLACE_DIR]]\n");
    return 2;
  }
  nc4to8("    ");  // fills machtyp
  const std::string reader = argv[1];
  const std::string binding = argv[2];

  const Seed grid{"GRID", 6, 1, 2, 3, 1};
  write(reader + "/grid.rec", pair(grid) + pair({"GRID", 6, 2, 2, 3, 1}) +
                                  pair({"GRID", 12, 1, 2, 3, 1}));
  write(reader + "/char.rec", pair({"CHAR", 1, 0, 4, 1, 0}));
  write(reader + "/labl.rec", pair({"LABL", 1, 0, 3, 7, 1}));
  write(reader + "/kind_spec.rec", pair({"SPEC", 2, 0, 10, 1, 16}));
  write(reader + "/four.rec", pair({"FOUR", 2, 0, 3, 3, 1}));
  write(reader + "/packed.rec", pair({"GRID", 3, 5, 10, 10, 4}) + pair({"GRID", 3, 6, 7, 1, 11}));
  write(reader + "/negative.rec", pair({"GRID", -5, -1, 2, 2, -4}));
  write(reader + "/floats.rec", pair({"GRID", 4, 0, 10, 10, 0}));
  // A data record split into two subrecords.
  {
    std::string chained = record(file_label(grid, "TEMP"));
    const std::int32_t n = data_words(grid);
    std::string first, second;
    put_word(first, -8);
    for (int i = 0; i < 2; ++i) put_word(first, i);
    put_word(first, 8);
    put_word(second, 4 * (n - 2));
    for (int i = 2; i < n; ++i) put_word(second, i);
    put_word(second, -4 * (n - 2));
    write(reader + "/chained.rec", chained + first + second);
  }
  // Near misses: a file ending after a label, a long label record, a data
  // record longer than its label implies.
  write(reader + "/cut.rec", pair(grid) + record(file_label(grid, "CUTS")));
  {
    std::vector<std::int32_t> long_label = file_label(grid, "LONG");
    long_label.insert(long_label.end(), {1, 2, 3, 4});
    std::vector<std::int32_t> long_data(static_cast<std::size_t>(data_words(grid) + 3), 9);
    write(reader + "/long.rec", record(long_label) + record(long_data) + pair(grid));
  }
  write(reader + "/empty.rec", "");
  // A value count that overflows 32 bits, so the length comes out negative.
  write(reader + "/wrapped.rec",
        record(file_label({"GRID", 6, 1, 0x40000002, 2, 1}, "WRAP")) + record({1}) + pair(grid));

  const std::vector<std::vector<std::string>> lines = {
      {"twine"},
      {"twine", "a", "b", "c"},
      {"twine", "a", "b", "c", "lst"},
      {"twine", "_", "b", "c"},
      {"twine", "output=lst", "a", "b"},
      {"twine", "a", "b", "a"},
      {"twine", "a", "input=b", "c"},
      {"twine", "a", "b", "c", "d", "e"},
      {"twine", "a", "./a", "c", "output=l"},
      {"twine", std::string(130, 'x'), "b", "c"},
      {std::string(300, 'p'), std::string(127, 'x'), std::string(127, 'y'), "c", "lst"},
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string bytes;
    for (std::size_t k = 0; k < lines[i].size(); ++k) {
      if (k > 0) bytes.push_back('\0');
      bytes += lines[i][k];
    }
    write(binding + "/line" + std::to_string(i), bytes);
  }
  if (argc >= 4) write_chain_seeds(argv[3]);
  if (argc == 5) write_in_place_seeds(argv[4]);
  return 0;
}
