// twine-chain run as a user runs it: the output of the chain of twine runs
// it stands for, byte for byte, on random and damaged inputs; its listing;
// the runs it refuses and how.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "e2e/listing_text.h"
#include "support/scratch.h"

namespace twine::test {
namespace fs = std::filesystem;
namespace {

test::Run run_chain(const std::vector<std::string>& args, const std::string& cwd,
              const std::map<std::string, std::string>& env = {}) {
  return run_checked(TWINE_CHAIN_EXE, args, cwd, env);
}

// The baseline is run without the checker prefix: only the program under
// test needs checking, and twine has checks of its own.
test::Run run_plain_twine(const std::vector<std::string>& args, const std::string& cwd,
                    const std::map<std::string, std::string>& env = {}) {
  return run_program(TWINE_EXE, args, cwd, env);
}

// What twine's counts line says: pairs read from A and B, written in total.
struct TwineCounts {
  int read_a = -1;
  int read_b = -1;
  int total = -1;
};

TwineCounts twine_counts(const std::string& listing) {
  const std::size_t at = listing.find("0RECORDS READ =");
  if (at == std::string::npos || listing.size() < at + 90) return {};
  const std::string line = listing.substr(at, 90);
  return {std::stoi(line.substr(15, 6)), std::stoi(line.substr(21, 6)),
          std::stoi(line.substr(84, 6))};
}

std::string chain_counts(int input, int read) {
  return " INPUT" + right(input, 6) + " RECORDS READ =" + right(read, 10) + ", MERGED =";
}

std::string chain_total(int inputs, int read, int merged) {
  return "0INPUTS =" + right(inputs, 6) + ", RECORDS READ =" + right(read, 10) +
         ", FOR A MERGED TOTAL OF =" + right(merged, 10) + "\n";
}

// Merges the files `twine_names` of `dir` through the chain of twine runs
// with temporary files, and the files `chain_names` with twine-chain, and
// expects the same output bytes, the same counts of pairs read and written,
// and the inputs untouched. The two lists name files of the same content
// (twine refuses one name given twice; twine-chain takes it).
// The number of records in a file of framed records (-1 if it is not one).
int count_records(const std::string& bytes) {
  int records = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < 8) return -1;
    std::int32_t len = 0;
    std::memcpy(&len, bytes.data() + at, sizeof len);
    if (len < 0 || bytes.size() - at - 8 < static_cast<std::size_t>(len)) return -1;
    at += 8 + static_cast<std::size_t>(len);
    ++records;
  }
  return records;
}

void expect_same_as_twine_runs(const ScratchDir& dir, const std::vector<std::string>& chain_names,
                               const std::vector<std::string>& twine_names) {
  const std::size_t n = twine_names.size();
  std::vector<int> read(n, 0);
  int total = 0;
  for (std::size_t k = 1; k < n; ++k) {
    const std::string a = k == 1 ? twine_names[0] : "t" + std::to_string(k);
    const std::string out = k + 1 == n ? "twine.out" : "t" + std::to_string(k + 1);
    const test::Run run = run_plain_twine({a, twine_names[k], out}, dir.path());
    ASSERT_EQ(run.status, 0) << "twine run " << k << ": " << run.err;
    const TwineCounts c = twine_counts(run.out);
    if (k == 1) read[0] = c.read_a;
    read[k] = c.read_b;
    total = c.total;
  }

  Files before = folder_files(dir.path());
  // Damaged inputs end where the twine runs end them, and the merge goes on.
  std::vector<std::string> args = {"--allow-damaged", "-o", "chain.out", "--dropped",
                                   "chain.dropped"};
  args.insert(args.end(), chain_names.begin(), chain_names.end());
  const test::Run run = run_chain(args, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  // One line on standard error for each input the listing names after a
  // read warning.
  std::size_t warnings = 0;
  for (std::size_t at = 0; (at = run.out.find("\n         INPUT", at)) != std::string::npos; ++at) {
    ++warnings;
  }
  EXPECT_EQ(static_cast<std::size_t>(std::count(run.err.begin(), run.err.end(), '\n')),
            warnings)
      << run.err;

  const std::string expected = read_file(dir / "twine.out");
  const std::string got = read_file(dir / "chain.out");
  EXPECT_TRUE(got == expected) << "twine-chain wrote " << got.size() << " bytes, the twine runs "
                               << expected.size();
  int all_read = 0;
  for (std::size_t k = 0; k < n; ++k) {
    EXPECT_NE(run.out.find(chain_counts(static_cast<int>(k + 1), read[k])), std::string::npos)
        << "input " << k + 1 << " should show " << read[k] << " pairs read:\n" << run.out;
    all_read += read[k];
  }
  EXPECT_NE(run.out.find(chain_total(static_cast<int>(n), all_read, total)), std::string::npos)
      << run.out;
  // Every whole pair read and not written is kept: the pairs read are the
  // pairs written and the pairs dropped.
  EXPECT_EQ(count_records(read_file(dir / "chain.dropped")), 2 * (all_read - total));

  Files after = folder_files(dir.path());
  for (const std::string& name : chain_names) EXPECT_EQ(after[name], before[name]) << name;
}

void expect_same_as_twine_runs(const ScratchDir& dir, const std::vector<std::string>& names) {
  expect_same_as_twine_runs(dir, names, names);
}

std::vector<std::string> numbered_inputs(std::size_t n) {
  std::vector<std::string> names;
  for (std::size_t k = 1; k <= n; ++k) names.push_back("in" + std::to_string(k));
  return names;
}

// Random packed-record files from a small set of steps, names and levels,
// so that files share labels and names; the aux word tells the file.
class FileMaker {
 public:
  explicit FileMaker(unsigned seed) : rng_(seed) {}

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  bool chance(int percent) { return pick(1, 100) <= percent; }

  Label label(std::int32_t step, const std::string& name, std::int32_t level, int aux) {
    Label l = pair_label(step, name, level, aux);
    l.kind = chance(15) ? "CHAR" : "GRID";
    l.dim1 = pick(0, 3);  // 0: a pair with an empty data record
    l.dim2 = pick(1, 3);
    return l;
  }

  // Up to `most` labels of steps first_step - 1 to first_step + 6: in merge
  // order (steps up, one name's levels together and rising), or in no
  // order; some repeated.
  std::vector<Label> labels(int aux, int most, int first_step = 0) {
    std::vector<Label> v;
    std::vector<std::string> names = {"T", "U", "P", "Q"};
    for (int step = first_step - 1; step <= first_step + 6; ++step) {
      if (!chance(45)) continue;
      std::shuffle(names.begin(), names.end(), rng_);
      const int count = pick(1, 3);
      for (int i = 0; i < count; ++i) {
        for (int level = -1; level <= 4; ++level) {
          if (chance(40)) v.push_back(label(step, names[static_cast<std::size_t>(i)], level, aux));
        }
      }
    }
    if (chance(30)) std::shuffle(v.begin(), v.end(), rng_);
    if (v.size() > static_cast<std::size_t>(most)) v.resize(static_cast<std::size_t>(most));
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (chance(10)) v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), v[i]);
    }
    return v;
  }

  std::string pairs(const std::vector<Label>& labels) {
    std::string bytes;
    for (const Label& l : labels) {
      if (chance(5)) {
        // A data record longer than its label says: the rest is passed over.
        const std::string data = data_record(l);
        bytes += label_record(l) + record(data.substr(4, data.size() - 8) + "more");
      } else {
        bytes += pair(l);
      }
    }
    return bytes;
  }

  // A file of random pairs (see labels), damaged in `damaged` percent of
  // the cases in one of the ways that end an input with a read warning.
  std::string file(int aux, int most, int damaged, int first_step = 0) {
    const std::vector<Label> v = labels(aux, most, first_step);
    const auto cut = static_cast<std::size_t>(pick(0, static_cast<int>(v.size())));
    const std::string head = pairs({v.begin(), v.begin() + static_cast<std::ptrdiff_t>(cut)});
    const std::string tail = pairs({v.begin() + static_cast<std::ptrdiff_t>(cut), v.end()});
    Label bad = label(first_step + pick(0, 6), "T", pick(0, 3), aux);
    bad.dim1 = 2;
    switch (chance(damaged) ? pick(0, 4) : -1) {
      case 0: {  // cut inside a data record
        const std::string p = pair(bad);
        return head + p.substr(0, p.size() - 4 - static_cast<std::size_t>(pick(1, 8)));
      }
      case 1:  // cut right after a label
        return head + label_record(bad);
      case 2:  // not a packed-record file from here on
        return head + "garbage, not a record\n" + tail;
      case 3:  // a label that implies a negative length
        bad.dim1 = -3;
        return head + label_record(bad) + record_words({1, 2}) + tail;
      case 4:  // a label whose value count overflows
        bad.dim1 = 0x40000002;
        return head + label_record(bad) + record_words({1}) + tail;
      default:
        return head + tail;
    }
  }

 private:
  std::mt19937 rng_;
};

TEST(ChainDifferential, RandomSetsOfTwoToEightInputsGiveTheBytesOfTheTwineRuns) {
  for (unsigned seed = 1; seed <= 36; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    FileMaker make(seed);
    ScratchDir dir;
    const std::size_t n = 2 + seed % 7;
    const std::vector<std::string> names = numbered_inputs(n);
    for (std::size_t k = 0; k < n; ++k) {
      write_file(dir / names[k], make.file(static_cast<int>(k + 1), 14, 50));
    }
    expect_same_as_twine_runs(dir, names);
  }
}

// A pair whose data do not fit the buffer (616644 words at most): the
// size warning, and that input ends there. Once on the first stage's A
// side, once on a later stage's B side.
TEST(ChainDifferential, PairsTooLargeForTheBufferEndTheirInputAsInTheTwineRuns) {
  Label huge = pair_label(3, "T", 1, 9);
  huge.dim1 = 600;
  huge.dim2 = 520;  // 624000 data words
  for (std::size_t at : {0u, 2u}) {
    SCOPED_TRACE("too large a pair in input " + std::to_string(at + 1));
    FileMaker make(100 + static_cast<unsigned>(at));
    ScratchDir dir;
    const std::vector<std::string> names = numbered_inputs(4);
    for (std::size_t k = 0; k < names.size(); ++k) {
      std::string bytes = make.pairs(make.labels(static_cast<int>(k + 1), 6));
      if (k == at) bytes = pair(pair_label(1, "T", 1, 9)) + pair(huge) + bytes;
      write_file(dir / names[k], bytes);
    }
    expect_same_as_twine_runs(dir, names);
  }
}

// Each file a little later than the one before, overlapping its
// neighbours, as the pieces of a long run are.
TEST(ChainDifferential, ThreeHundredSmallInputs) {
  FileMaker make(300);
  ScratchDir dir;
  const std::vector<std::string> names = numbered_inputs(300);
  for (std::size_t k = 0; k < names.size(); ++k) {
    const int most = make.pick(0, 3);
    write_file(dir / names[k], make.file(static_cast<int>(k + 1), most, 10, static_cast<int>(k / 4)));
  }
  expect_same_as_twine_runs(dir, names);
}

TEST(ChainDifferential, TheSameInputNamedTwice) {
  FileMaker make(7);
  ScratchDir dir;
  write_file(dir / "in1", make.pairs(make.labels(1, 10)));
  write_file(dir / "in2", make.pairs(make.labels(2, 10)));
  fs::copy_file(dir / "in1", dir / "in1.copy");
  expect_same_as_twine_runs(dir, {"in1", "in2", "in1"}, {"in1", "in2", "in1.copy"});
}

TEST(ChainRun, ListsCommandLineFirstLabelsWarningsAndCountsInTheListingFile) {
  ScratchDir dir;
  write_file(dir / "in1", pair(pair_label(6, "T", 1, 1)) + pair(pair_label(6, "T", 2, 1)));
  write_file(dir / "in2", pair(pair_label(6, "U", 1, 2)) + label_record(pair_label(6, "U", 2, 2)));
  write_file(dir / "in3", "");
  write_file(dir / "lst", "an older listing\n");

  const test::Run run =
      run_chain({"--allow-damaged", "-o", "out", "-l", "lst", "in1", "in2", "in3"}, dir.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "twine-chain: in2 (input 2): pair 2 at byte " +
                         std::to_string(pair(pair_label(6, "U", 1, 2)).size()) +
                         ": the file ends after the label, before its data record; that input "
                         "ends there (--allow-damaged)\n");
  EXPECT_EQ(read_file(dir / "out"), pair(pair_label(6, "U", 1, 2)) +
                                        pair(pair_label(6, "T", 1, 1)) +
                                        pair(pair_label(6, "T", 2, 1)));
  EXPECT_EQ(read_file(dir / "lst"),
            "an older listing\n"
            " ** " + std::string(TWINE_CHAIN_EXE) + "(--allow-damaged,-o,out,-l,lst,in1,in2,in3) **\n"
            " GRID         6  T            1     3     2     1     1  INPUT     1\n"
            " GRID         6  U            1     3     2     2     1  INPUT     2\n"
            "WARNING: UNEXPECTED END OF FILE\n"
            "         INPUT     2: in2\n"
            " INPUT     1 RECORDS READ =         2, MERGED =         2, DROPPED =         0  in1\n"
            " INPUT     2 RECORDS READ =         1, MERGED =         1, DROPPED =         0  in2\n"
            " INPUT     3 RECORDS READ =         0, MERGED =         0, DROPPED =         0  in3\n"
            "0INPUTS =     3, RECORDS READ =         3, FOR A MERGED TOTAL OF =         3\n"
            "0--------  END  TWINE-CH" + std::string(72, '-') + "       0\n");
}

TEST(ChainRun, AnOutputNoPairReachesIsEmptied) {
  ScratchDir dir;
  write_file(dir / "in1", "");
  write_file(dir / "in2", "");
  write_file(dir / "out", "an older result");
  const test::Run run = run_chain({"-o", "out", "in1", "in2"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, 4), "0** ");
  EXPECT_EQ(read_file(dir / "out"), "");
}

// A write error that the file system reports only at the close ends the run
// with the output's report and the system's reason before the counts, as in
// twine, and leaves no output behind. The fault takes the output's close
// under either name, the new file's or the output's own: the close comes
// before the move whatever the file is called then.
TEST(ChainRun, AFailedCloseOfTheOutputEndsTheRunBeforeTheCounts) {
  ScratchDir dir;
  write_file(dir / "in1", pair(pair_label(6, "T", 1, 1)));
  write_file(dir / "in2", pair(pair_label(6, "U", 1, 2)));
  const test::Run run =
      run_chain({"-o", "merged", "in1", "in2"}, dir.path(), fault_env("close", "*merged*", EIO));
  EXPECT_EQ(run.status, 38);
  EXPECT_EQ(run.err, "twine-chain: merged (the output): cannot write it: Input/output error; "
                     "check its disk and run again\n");
  EXPECT_EQ(run.out, "0** " + std::string(TWINE_CHAIN_EXE) + "(-o,merged,in1,in2)\n"
                     " GRID         6  T            1     3     2     1     1  INPUT     1\n"
                     " GRID         6  U            1     3     2     2     1  INPUT     2\n");
  // The new file is removed; the output was never there and is not now.
  EXPECT_FALSE(file_exists(dir / "merged"));
  EXPECT_EQ(folder_files(dir.path()).size(), 2u);

  // An older output stays as it was.
  write_file(dir / "merged", "an older result");
  EXPECT_EQ(run_chain({"-o", "merged", "in1", "in2"}, dir.path(),
                      fault_env("close", "*merged*", EIO)).status, 38);
  EXPECT_EQ(read_file(dir / "merged"), "an older result");
  EXPECT_EQ(folder_files(dir.path()).size(), 3u);
}

TEST(ChainRun, DoubleDashEndsTheOptions) {
  ScratchDir dir;
  write_file(dir / "-l", pairs_of(2, 1));
  write_file(dir / "--progress", pairs_of(1, 2));
  // Taken as options, they would leave one input: a usage error.
  const test::Run run = run_chain({"-o", "out", "--", "-l", "--progress"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / "out"), pairs_of(2, 1));
}

// With a byte order setting the inputs named in it are read big-endian and
// the output written so, as by twine runs with the same units set.
TEST(ChainRun, ByteOrderSettingAppliesToTheOutputAndToInputsByUnit) {
  ScratchDir dir;
  FileMaker make(11);
  std::vector<std::string> native;
  for (int k = 1; k <= 3; ++k) {
    std::vector<Label> labels = make.labels(k, 8);
    labels.push_back(pair_label(7, "T", 1, k));
    for (Label& l : labels) l.step = std::max(l.step, 1);  // all above an empty input's floor
    native.push_back(make.pairs(labels));
    write_file(dir / ("in" + std::to_string(k)), native.back());
  }
  write_file(dir / "empty", "");
  // Big-endian copies of inputs 1 and 2.
  for (const char* k : {"1", "2"}) {
    const test::Run copy = run_plain_twine({std::string("in") + k, "empty", std::string("big") + k},
                                     dir.path(), {{"ZANT_ENDIAN", "big:3"}});
    ASSERT_EQ(copy.status, 0) << copy.err;
  }
  ASSERT_EQ(run_plain_twine({"big1", "big2", "t2"}, dir.path(), {{"ZANT_ENDIAN", "big:1,2"}}).status, 0);
  ASSERT_EQ(run_plain_twine({"t2", "in3", "twine.out"}, dir.path(), {{"ZANT_ENDIAN", "big:3"}}).status, 0);
  ASSERT_EQ(run_plain_twine({"in1", "in2", "n2"}, dir.path()).status, 0);
  ASSERT_EQ(run_plain_twine({"n2", "in3", "native.out"}, dir.path()).status, 0);

  const test::Run run = run_chain({"-o", "chain.out", "big1", "big2", "in3"}, dir.path(),
                            {{"ZANT_ENDIAN", "big:3,11,12"}});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string big = read_file(dir / "twine.out");
  EXPECT_TRUE(read_file(dir / "chain.out") == big);
  EXPECT_EQ(big.size(), read_file(dir / "native.out").size());
  EXPECT_NE(big, read_file(dir / "native.out"));
}

struct Refusal {
  const char* what;
  std::vector<std::string> args;
  std::function<void(const ScratchDir&)> setup;
  int status;
  std::string err;  // with {dir} for the scratch folder
  std::string out;  // standard output
  std::vector<std::string> written = {};  // files the run writes all the same (the listing)
};

std::string with_dir(std::string text, const std::string& dir) {
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

// Every refused run leaves the files as they were: the inputs, an older
// output, an older listing; nothing is created but a listing the run got to
// write.
TEST(ChainRefusal, EachRefusalEndsAsListedAndTouchesNoFile) {
  Label bad = pair_label(9, "T", 1, 2);
  bad.npack = 33;
  const std::string usage = "twine-chain: ";
  const std::string again = " (try --help)\n";
  const std::string in_use = "twine-chain: ";
  const std::string same = ": will not use it: it is the same file as ";

  const Refusal refusals[] = {
      {"missing input", {"-o", "out", "in1", "nope", "in2"}, nullptr, 29,
       "twine-chain: nope (input 2): cannot open it: No such file or directory; check the name\n",
       ""},
      {"folder as input", {"-o", "out", "in1", "sub"},
       [](const ScratchDir& d) { fs::create_directory(d / "sub"); }, 30,
       "twine-chain: sub (input 2): cannot open it: Is a directory; name a file, not a folder\n",
       ""},
      // The message names the other file met.
      {"output is an input", {"-o", "in2", "in1", "in2"}, nullptr, 48,
       in_use + "in2 (the output)" + same + "in2 (input 2), which the run reads; name another "
                "file\n",
       ""},
      {"output is an input under another name", {"-o", "link", "in1", "in2"},
       [](const ScratchDir& d) { fs::create_hard_link(d / "in1", d / "link"); }, 48,
       in_use + "link (the output)" + same + "in1 (input 1), which the run reads; name another "
                "file\n",
       ""},
      {"listing is an input", {"-o", "out", "-l", "in1", "in1", "in2"}, nullptr, 48,
       in_use + "in1 (the listing)" + same + "in1 (input 1), which the run reads; name another "
                "file\n",
       ""},
      {"output is a folder", {"-o", "sub", "in1", "in2"},
       [](const ScratchDir& d) { fs::create_directory(d / "sub"); }, 30,
       "twine-chain: sub (the output): cannot open it: it is a folder; name a file, not a "
       "folder\n",
       ""},
      // Refused before any output is made: no listing, no new file.
      {"file of dropped pairs in a missing folder", {"-o", "out", "-l", "lst", "--dropped",
       "none/gone", "in1", "in2"}, nullptr, 29,
       "twine-chain: none/gone (the file of dropped pairs): cannot make it: its new file cannot "
       "be made in its folder none (No such file or directory); make its folder first\n", ""},
      {"listing in a missing folder", {"-o", "out", "--dropped", "gone", "-l", "none/lst", "in1",
       "in2"}, nullptr, 29,
       "twine-chain: none/lst (the listing): cannot make it: No such file or directory; make its "
       "folder first\n",
       ""},
      {"bad packing density", {"-o", "out", "in1", "in2"},
       [=](const ScratchDir& d) { write_file(d / "in2", label_record(bad) + record_words({1})); },
       134,
       "twine-chain: in2 (input 2): pair 1 at byte 0: its label's packing density 33 lies "
       "outside -32..32; repair or leave out that input\n" + kAbortNotice,
       "0** " + std::string(TWINE_CHAIN_EXE) + "(-o,out,in1,in2)\n" +
           " GRID         1  T            1     3     2     1     1  INPUT     1\n" +
           " GRID         9  T        1     3     2     2    33\n" +
           "         INPUT     2: in2\n" + star_banner("LBLCHK", -1)},
      {"damaged input", {"-o", "out", "-l", "lst", "in1", "in2"},
       [](const ScratchDir& d) { write_file(d / "in2", "not a packed-record file\n"); },
       3,
       "twine-chain: in2 (input 2): pair 1 at byte 0: no label record can be read there (the "
       "file ends inside a record, a length field is wrong, or the record is too short for a "
       "label); repair or leave out that input, or give --allow-damaged to merge it up to that "
       "pair\n",
       "", {"lst"}},
      {"summary that is an input", {"-o", "out", "--summary", "in2", "in1", "in2"}, nullptr, 48,
       in_use + "in2 (the summary)" + same + "in2 (input 2), which the run reads; name another "
                "file\n",
       ""},
      {"summary that is the output", {"-o", "out", "--summary", "./out", "in1", "in2"}, nullptr,
       48, in_use + "./out (the summary)" + same + "the output; name another file\n", ""},
      {"summary on standard output with the listing", {"-o", "out", "--summary", "-", "in1", "in2"},
       nullptr, 2,
       usage + "--summary - needs standard output, which carries the listing (name a listing "
               "file with -l)" + again, ""},
      {"summary on standard output with the data",
       {"-o", "-", "-l", "lst", "--summary", "-", "in1", "in2"}, nullptr, 2,
       usage + "--summary - needs standard output, which carries the merged data (-o -)" + again,
       ""},
      {"no arguments", {}, nullptr, 2, usage + "no output named (-o OUT)" + again, ""},
      {"no output", {"in1", "in2"}, nullptr, 2, usage + "no output named (-o OUT)" + again, ""},
      {"no input", {"-o", "out"}, nullptr, 2, usage + "no input named" + again, ""},
      {"an input of blanks only", {"-o", "out", "in1", "  "}, nullptr, 2,
       usage + "input 2 is an empty name or blanks only, which names no file" + again, ""},
      {"an empty input", {"-o", "out", "", "in1"}, nullptr, 2,
       usage + "input 1 is an empty name or blanks only, which names no file" + again, ""},
      // A malformed selection list: the message names the item.
      {"name too long", {"-o", "out", "--name", "T,TEMPS", "in1"}, nullptr, 2,
       usage + "--name: \"TEMPS\" is not one to four characters" + again, ""},
      {"empty kind", {"-o", "out", "--kind", "GRID,", "in1"}, nullptr, 2,
       usage + "--kind: \"\" is not one to four characters" + again, ""},
      {"level that is no number", {"-o", "out", "--level", "1,2x", "in1", "in2"}, nullptr, 2,
       usage + "--level: \"2x\" is not a number or a range A:B (A not above B, either end may "
               "be left open)" + again, ""},
      {"step range upside down", {"-o", "out", "--step", "250:100", "in1"}, nullptr, 2,
       usage + "--step: \"250:100\" is not a number or a range A:B (A not above B, either end "
               "may be left open)" + again, ""},
      {"selection without its list", {"-o", "out", "in1", "--step"}, nullptr, 2,
       usage + "option --step needs a list" + again, ""},
      {"unknown option", {"-x", "-o", "out", "in1", "in2"}, nullptr, 2,
       usage + "unknown option -x" + again, ""},
      {"option without its value", {"in1", "in2", "-o"}, nullptr, 2,
       usage + "option -o needs a file name" + again, ""},
      {"empty output name", {"-o", "", "in1", "in2"}, nullptr, 2,
       usage + "option -o needs a file name" + again, ""},
      {"empty listing name", {"-o", "new", "-l", "", "in1", "in2"}, nullptr, 2,
       usage + "option -l needs a file name" + again, ""},
      {"empty dropped name", {"-o", "new", "--dropped=", "in1", "in2"}, nullptr, 2,
       usage + "option --dropped needs a file name" + again, ""},
      {"empty summary name", {"-o", "new", "--summary", "", "in1", "in2"}, nullptr, 2,
       usage + "option --summary needs a file name" + again, ""},
      {"help among other arguments", {"-o", "new", "--help", "in1", "in2"}, nullptr, 2,
       usage + "--help stands alone: give it without other arguments" + again, ""},
      {"option given twice", {"-l", "a", "-o", "out", "-l", "b", "in1", "in2"}, nullptr, 2,
       usage + "option -l given twice" + again, ""},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    ScratchDir dir;
    write_file(dir / "in1", pairs_of(1, 1));
    write_file(dir / "in2", pairs_of(2, 2));
    write_file(dir / "out", "an older result");
    if (r.setup) r.setup(dir);
    const Files before = folder_files(dir.path());

    const test::Run run = run_chain(r.args, dir.path());
    EXPECT_EQ(run.status, r.status);
    EXPECT_EQ(run.err, with_dir(r.err, dir.path()));
    EXPECT_EQ(run.out, r.out);
    Files after = folder_files(dir.path());
    for (const std::string& name : r.written) after.erase(name);
    EXPECT_EQ(after, before);
  }
}

// Many inputs under a low limit on open files. The program runs without
// the checker prefix here: a memory checker keeps descriptors of its own
// and shows the program a lower hard limit.
TEST(ChainRun, RaisesTheOpenFileLimitMergesInPassesOrSaysItIsTooLow) {
  ScratchDir dir;
  std::string names;
  std::string merged;
  for (int k = 1; k <= 100; ++k) {
    const std::string bytes = pair(pair_label(k, "T", 1, k));
    write_file(dir / ("in" + std::to_string(k)), bytes);
    merged += bytes;
    names += " in" + std::to_string(k);
  }
  const std::string chain = std::string(TWINE_CHAIN_EXE) + " -o out" + names + " >/dev/null";

  const test::Run raised = run_shell("ulimit -Sn 64 && " + chain, dir.path());
  EXPECT_EQ(raised.status, 0) << raised.err;
  EXPECT_EQ(read_file(dir / "out"), merged);

  // Below the inputs' need, they are merged in passes.
  fs::remove(dir / "out");
  const test::Run passes = run_shell("ulimit -n 64 && " + chain, dir.path());
  EXPECT_EQ(passes.status, 0) << passes.err;
  EXPECT_EQ(read_file(dir / "out"), merged);

  fs::remove(dir / "out");
  const test::Run refused = run_shell("ulimit -n 15 && " + chain, dir.path());
  EXPECT_EQ(refused.status, 91);
  EXPECT_EQ(refused.err, "twine-chain: too many inputs: 100 inputs need 107 open files, or 18 "
                         "merged in passes, and the limit is 15; raise the limit (ulimit -n)\n");
  EXPECT_FALSE(file_exists(dir / "out"));
}

}  // namespace
}  // namespace twine::test
