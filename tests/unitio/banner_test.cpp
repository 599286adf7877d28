// The END banner and the way xit ends the process for each range of codes.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/child.h"
#include "support/scratch.h"
#include "unitio/banner.h"
#include "unitio/units.h"

namespace twine::test {
namespace {

// Compares banner_line with lines built by hand, then runs xit in child processes, since the call
// ends the process it is made in, and checks the exit status and both output streams. The table of
// lines fixes the layout first, so the xit tests can use banner_line itself to build the output
// they expect.
std::string repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

const std::string kDash = "--------";
const std::string kStar = "********";

TEST(BannerLine, ColumnsAsLaidOut) {
  struct Case {
    std::string name;
    std::int32_t n;
    std::string line;
  };
  // Every line has 1 + 8 + 7 + 8 + 72 + 8 = 104 characters. The name is padded or cut to 8, so
  // JCLPNTXYZ loses its Z; the number is set right in 8, and -99999999, which needs nine, becomes
  // asterisks.
  const Case cases[] = {
      {"TWINE", 0, "0" + kDash + "  END  TWINE   " + repeat(kDash, 9) + "       0"},
      {"LBLCHK", -1, "0" + kStar + "  END  LBLCHK  " + repeat(kStar, 9) + "      -1"},
      {"ABCDEFGH", 3, "0" + kDash + "  END  ABCDEFGH" + repeat(kDash, 9) + "       3"},
      {"JCLPNTXYZ", -7, "0" + kStar + "  END  JCLPNTXY" + repeat(kStar, 9) + "      -7"},
      {"", -101, "0" + kStar + "  END          " + repeat(kStar, 9) + "    -101"},
      {"BIG", -99999999, "0" + kStar + "  END  BIG     " + repeat(kStar, 9) + "********"},
  };
  for (const Case& c : cases) {
    const std::string line = banner_line(c.name, c.n);
    EXPECT_EQ(line.size(), 104u) << c.name;
    EXPECT_EQ(line, c.line) << c.name << " " << c.n;
  }
}

struct XitCase {
  const char* what;
  std::int32_t n;
  int status;
  const char* err;
};

void PrintTo(const XitCase& c, std::ostream* os) { *os << c.what; }

class XitTest : public ::testing::TestWithParam<XitCase> {};

TEST_P(XitTest, WritesTheBannerAndEnds) {
  const XitCase& c = GetParam();
  const ChildRun run = run_in_child([&] {
    units_close_all();
    units_start();
    xit("TWINE", c.n);
  });
  EXPECT_EQ(run.status, c.status);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.out, banner_line("TWINE", c.n) + "\n");
}

// The codes sit on both sides of each edge: 0 and -1, then -100 and -101. An abort shows as 134,
// which is 128 plus 6, the number of SIGABRT.
INSTANTIATE_TEST_SUITE_P(
    Codes, XitTest,
    ::testing::Values(XitCase{"normal_end", 0, 0, ""}, XitCase{"positive", 5, 0, ""},
                      XitCase{"minus_1", -1, 134, "abort: Ostrane Abort Called\n"},
                      XitCase{"minus_100", -100, 134, "abort: Ostrane Abort Called\n"},
                      XitCase{"minus_101", -101, 0, ""},
                      XitCase{"most_negative", INT32_MIN, 0, ""}),
    [](const ::testing::TestParamInfo<XitCase>& info) { return std::string(info.param.what); });

TEST(Xit, AbortNoticeStaysOutOfAListingFile) {
  ScratchDir dir;
  ChangeDir here(dir.path());
  write_file("listing", " EARLIER LINE\n");
  const ChildRun run = run_in_child([] {
    units_close_all();
    units_start();
    // With unit 6 on a file opened at its end, the banner must follow the earlier line there and
    // standard output must stay empty.
    unit_open(6, "listing", UnitForm::formatted, UnitStatus::create_if_missing,
              UnitPosition::at_end, take_errors);
    xit("LBLCHK", -1);
  });
  EXPECT_EQ(run.status, 134);
  EXPECT_EQ(run.err, "abort: Ostrane Abort Called\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file("listing"), " EARLIER LINE\n" + banner_line("LBLCHK", -1) + "\n");
}

}  // namespace
}  // namespace twine::test
