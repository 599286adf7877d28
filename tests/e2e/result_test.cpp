// A successful run leaves exactly its result in the output; a failed run
// leaves the output as far as it got and changes nothing after the failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/listing_text.h"

namespace twine::test {
namespace {

const std::string kOld = "an older result";

struct Case {
  const char* what;
  std::vector<std::string> args;
  std::string a, b;
  int status;
  std::string output;  // the output file afterwards
  std::string tail;    // the end of standard output
};

void check(const Case& c) {
  SCOPED_TRACE(c.what);
  ScratchDir dir;
  write_file(dir / "a", c.a);
  write_file(dir / "b", c.b);
  write_file(dir / "c", kOld);
  const test::Run run = run_twine(c.args, dir.path());
  EXPECT_EQ(run.status, c.status);
  EXPECT_TRUE(run.out.ends_with(c.tail)) << run.out;
  EXPECT_TRUE(read_file(dir / "c") == c.output) << read_file(dir / "c");
  EXPECT_EQ(read_file(dir / "a"), c.a);
  EXPECT_EQ(read_file(dir / "b"), c.b);
}

Label bad_label() {
  Label l = pair_label(9, "T", 1, 1);
  l.npack = 33;
  return l;
}

TEST(Result, AnOutputWithNoPairWrittenIsEmptiedAtTheNormalEnd) {
  // Pairs of B before the all-zero label an empty A leaves are dropped.
  const std::string negative = pair(pair_label(-2, "T", 1, 2)) + pair(pair_label(-1, "T", 1, 2));
  const Case cases[] = {
      {"both inputs empty", {"a", "b", "c"}, "", "", 0, "", counts(0, 0, 0, 0) + kEndBanner},
      {"every pair of B dropped", {"a", "b", "c"}, "", negative, 0, "",
       counts(0, 2, 0, 0) + kEndBanner},
  };
  for (const Case& c : cases) check(c);
}

TEST(Result, AFailedRunChangesNothingAfterItsFailure) {
  const std::string first = pair(pair_label(1, "T", 1, 1));
  const std::string bad = label_record(bad_label()) + record_words({1});
  const std::string bad_line = " GRID         9  T        1     3     2     1    33\n";
  const Case cases[] = {
      {"refused binding", {"a", "b", "./a"}, first, first, 134, kOld, star_banner("JCLPNT", -4)},
      {"bad first label", {"a", "b", "c"}, bad, "", 134, kOld,
       bad_line + star_banner("LBLCHK", -1)},
      {"bad label after a pair was written", {"a", "b", "c"}, first + bad, "", 134, first,
       bad_line + star_banner("LBLCHK", -1)},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace twine::test
