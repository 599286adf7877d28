// How a run meets damaged, missing and unusable files: for each fault the
// exact listing, report and exit status, what the output holds afterwards,
// and inputs left as they were.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/listing_text.h"

namespace twine::test {
namespace fs = std::filesystem;
namespace {

const std::string kA = pairs_of(2, 1);  // steps 1 and 2
const std::string kB = pairs_of(1, 2);  // step 1, the same label as A's first: dropped
const std::string kOld = "an older result";
const std::string kOldListing = "an older listing\n";

void set_mode(const std::string& path, fs::perms mode) { fs::permissions(path, mode); }
const fs::perms kNone = fs::perms::none;
const fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;

struct Report {
  int number = 0;  // 0: standard error stays empty
  std::string text;
  int unit = 0;
  std::string file;  // relative to the scratch folder unless absolute
};

struct Fault {
  const char* what;
  std::vector<std::string> args;
  std::function<void(const ScratchDir&)> setup;  // damage done to a, b, c or lst
  int status;
  Report report;
  std::string out;            // standard output
  std::string output;         // c afterwards
  std::string a_after = kA;   // input A afterwards (as a file)
  As as = As::self;
  std::map<std::string, std::string> env = {};  // a system call made to fail, say
};

TEST(FaultTable, EachFaultEndsAsListed) {
  const std::string first_a = first_label(1, "T", 1, 1);
  const std::string first_b = first_label(1, "T", 1, 2);
  const std::string merged = kA;
  const std::string abc = echo_out("(a,b,c)");
  const std::string normal = abc + first_a + first_b + counts(2, 1, 2, 0) + kEndBanner;
  const std::string only_b = first_b + counts(0, 1, 0, 1) + kEndBanner;
  const std::string pair_b = pair(pair_label(1, "T", 1, 2));
  const std::string read_error = "WARNING: ERROR OCCURRED DURING READ\n";
  const std::string cut_tail = read_error + counts(1, 1, 1, 0) + kEndBanner;
  const std::string first_pair = pair(pair_label(1, "T", 1, 1));
  const Label second = pair_label(2, "T", 1, 1);
  const std::string second_pair = pair(second);
  Label bad = pair_label(9, "T", 1, 1);
  bad.npack = 33;
  const std::string bad_pair = label_record(bad) + record_words({1});
  // Step 0: the label an ended input leaves behind is the floor for the
  // other input, and B's pair of step 1 lies above it.
  Label huge = pair_label(0, "T", 1, 1);
  huge.dim1 = 0x40000002;
  huge.dim2 = 2;
  // A data record larger than the read-ahead: the reads of input A go on
  // after the first, so a read that fails does so in the middle of the file.
  Label large = pair_label(2, "T", 1, 1);
  large.dim1 = 200;
  large.dim2 = 200;
  const std::string long_a = first_pair + pair(large) + pair(pair_label(3, "T", 1, 1));
  const std::string long_old = "an older result, longer than the new one" + std::string(400, '.');

  const Fault faults[] = {
      // Inputs.
      {"missing input: created empty", {"a", "b", "c"},
       [](const ScratchDir& d) { fs::remove(d / "a"); }, 0, {}, abc + only_b, pair_b, ""},
      {"missing default input: a read warning, the input ends", {"_", "b", "c"}, nullptr, 0, {},
       echo_out("(_,b,c)") + read_error + only_b, pair_b},
      {"unreadable input", {"a", "b", "c"}, [](const ScratchDir& d) { set_mode(d / "a", kNone); },
       9, {9, "permission to access file denied", 1, "a"}, "", kOld, kA, As::nobody},
      // A default input that is there but cannot be opened is no missing one.
      {"unreadable default input", {"a", "_", "c"},
       [](const ScratchDir& d) { set_mode(d / "b", kNone); }, 9,
       {9, "permission to access file denied", 2, "b"}, echo_out("(a,_,c)") + first_a, kOld, kA,
       As::nobody, {{"ZANT2", "b"}}},
      {"read-only input", {"a", "b", "c"},
       [](const ScratchDir& d) { set_mode(d / "a", kReadOnly); }, 0, {}, normal, merged, kA,
       As::nobody},
      {"empty input", {"a", "b", "c"}, [](const ScratchDir& d) { write_file(d / "a", ""); }, 0,
       {}, abc + only_b, pair_b, ""},
      {"input cut after a label", {"a", "b", "c"},
       [=](const ScratchDir& d) { write_file(d / "a", first_pair + label_record(second)); }, 0, {},
       abc + first_a + first_b + "WARNING: UNEXPECTED END OF FILE\n" + counts(1, 1, 1, 0) +
           kEndBanner,
       first_pair, first_pair + label_record(second)},
      {"input cut inside a data record", {"a", "b", "c"},
       [=](const ScratchDir& d) { write_file(d / "a", first_pair + second_pair.substr(0, 100)); },
       0, {}, abc + first_a + first_b + cut_tail, first_pair,
       first_pair + second_pair.substr(0, 100)},
      // Unlike a file cut short, a read the system fails says nothing about
      // the content: the run ends at once, with A's first pair written.
      {"input read failing with EIO mid-file", {"a", "b", "c"},
       [=](const ScratchDir& d) { write_file(d / "a", long_a); }, 39,
       {39, "error during read", 1, "a"}, abc + first_a + first_b, first_pair, long_a, As::self,
       fault_env("read,readv", "/a", EIO, 1)},
      {"garbage input", {"a", "b", "c"},
       [](const ScratchDir& d) { write_file(d / "a", "this is not a packed-record file\n"); }, 0,
       {}, abc + read_error + only_b, pair_b, "this is not a packed-record file\n"},
      // A label whose value count overflows 32 bits: its data length comes out negative.
      {"input label announcing an impossible length", {"a", "b", "c"},
       [=](const ScratchDir& d) { write_file(d / "a", label_record(huge) + record_words({1})); },
       0, {}, abc + read_error + only_b, pair_b, label_record(huge) + record_words({1})},
      {"input label with a bad packing density", {"a", "b", "c"},
       [=](const ScratchDir& d) { write_file(d / "a", bad_pair); }, 134, {}, 
       abc + " GRID         9  T        1     3     2     1    33\n" + star_banner("LBLCHK", -1),
       kOld, bad_pair},
      {"folder as input", {"a", "b", "c"},
       [](const ScratchDir& d) {
         fs::remove(d / "a");
         fs::create_directory(d / "a");
       },
       30, {30, "open failure", 1, "a"}, "", kOld, ""},
      // Outputs.
      {"read-only output", {"a", "b", "c"},
       [](const ScratchDir& d) { set_mode(d / "c", kReadOnly); }, 47,
       {47, "write to READONLY file", 3, "c"}, abc + first_a + first_b, kOld, kA, As::nobody},
      {"full disk", {"a", "b", "/dev/full"}, nullptr, 38,
       {38, "error during write", 3, "/dev/full"}, echo_out("(a,b,/dev/full)") + first_a + first_b,
       kOld},
      // Some file systems report a failed write only when the file is closed:
      // the output is closed, and checked, before the counts are listed.
      {"close of the output failing with EIO", {"a", "b", "c"}, nullptr, 38,
       {38, "error during write", 3, "c"}, abc + first_a + first_b, merged, kA, As::self,
       fault_env("close", "/c", EIO)},
      // The older result is cut before the first pair is written at its
      // start: a cut that fails leaves it whole.
      {"cut of a longer older output failing", {"a", "b", "c"},
       [=](const ScratchDir& d) { write_file(d / "c", long_old); }, 38,
       {38, "error during write", 3, "c"}, abc + first_a + first_b, long_old, kA, As::self,
       fault_env("ftruncate", "/c", EIO)},
      {"output in a missing folder", {"a", "b", "none/c"}, nullptr, 29,
       {29, "file not found", 3, "none/c"}, "", kOld},
      // The listing.
      {"listing in a missing folder", {"a", "b", "c", "none/lst"}, nullptr, 29,
       {29, "file not found", 6, "none/lst"}, "", kOld},
      {"listing that is a folder", {"a", "b", "c", "sub"},
       [](const ScratchDir& d) { fs::create_directory(d / "sub"); }, 30,
       {30, "open failure", 6, "sub"}, "", kOld},
      {"read-only listing", {"a", "b", "c", "lst"},
       [](const ScratchDir& d) { set_mode(d / "lst", kReadOnly); }, 47,
       {47, "write to READONLY file", 6, "lst"}, "", kOld, kA, As::nobody},
  };

  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    ScratchDir dir;
    open_to_everyone(dir.path());
    write_file(dir / "a", kA);
    write_file(dir / "b", kB);
    write_file(dir / "c", kOld);
    write_file(dir / "lst", kOldListing);
    // Writable by the unprivileged user too, unless a fault says otherwise.
    const fs::perms all_rw = kReadOnly | fs::perms::owner_write | fs::perms::group_write |
                             fs::perms::others_write;
    set_mode(dir / "c", all_rw);
    set_mode(dir / "lst", all_rw);
    if (f.setup) f.setup(dir);

    std::map<std::string, std::string> env = f.env;
    env["ZANT1"] = "";
    const test::Run run = run_twine(f.args, dir.path(), env, f.as);

    EXPECT_EQ(run.status, f.status);
    if (f.report.number == 0) {
      EXPECT_EQ(run.err, f.status == 134 ? kAbortNotice : "");
    } else {
      const std::string& file = f.report.file;
      EXPECT_EQ(run.err, report(f.report.number, f.report.text, f.report.unit,
                                file.starts_with("/") ? file : dir / file));
    }
    EXPECT_EQ(run.out, f.out);
    EXPECT_TRUE(read_file(dir / "c") == f.output) << read_file(dir / "c");
    if (fs::is_regular_file(dir / "a")) {
      set_mode(dir / "a", fs::perms::owner_read);
      EXPECT_TRUE(read_file(dir / "a") == f.a_after) << "input A changed";
    }
    set_mode(dir / "b", fs::perms::owner_read);
    EXPECT_EQ(read_file(dir / "b"), kB);
    if (f.args.size() < 4 || f.args[3] != "lst") {
      EXPECT_EQ(read_file(dir / "lst"), kOldListing);
    }
  }
}

}  // namespace
}  // namespace twine::test
