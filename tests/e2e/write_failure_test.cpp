// A run that cannot write its merged file ends as a failure at the failing
// write: the unit report, the error number as exit status, nothing listed
// after it and no END banner.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/listing_text.h"

namespace twine::test {
namespace {

TEST(WriteFailure, EndsAtTheFailingWriteWithTheUnitReport) {
  struct Case {
    std::string output;  // "c": an older result in the scratch folder, made read-only
    int pairs_a;
    int pairs_b;
    bool listing_file;
    int status;
    std::string text;
  };
  const std::string readonly = "write to READONLY file";
  const Case cases[] = {
      {"c", 2, 1, false, 47, readonly},
      {"c", 2, 1, true, 47, readonly},
      // Nothing to write, but the older result would be left in place.
      {"c", 0, 0, false, 47, readonly},
      {"/dev/full", 2, 1, false, 38, "error during write"},
      {"/dev/full", 2, 1, true, 38, "error during write"},
      {"/dev/full", 0, 3, true, 38, "error during write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output + " A:" + std::to_string(c.pairs_a) + " B:" +
                 std::to_string(c.pairs_b) + (c.listing_file ? " listing file" : ""));
    ScratchDir dir;
    open_to_everyone(dir.path());
    const std::string a = pairs_of(c.pairs_a, 1);
    const std::string b = pairs_of(c.pairs_b, 2);
    write_file(dir / "a", a);
    write_file(dir / "b", b);
    const std::string old = "an older result";
    if (c.output == "c") {
      write_file(dir / "c", old);
      std::filesystem::permissions(dir / "c", std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::group_read |
                                                  std::filesystem::perms::others_read);
    }
    std::vector<std::string> args = {"a", "b", c.output};
    if (c.listing_file) args.push_back("lst");

    const test::Run run = run_twine(args, dir.path(), {}, As::nobody);

    EXPECT_EQ(run.status, c.status);
    const std::string path = c.output == "c" ? dir / "c" : c.output;
    EXPECT_EQ(run.err, report(c.status, c.text, 3, path));
    std::string labels;
    if (c.pairs_a > 0) labels += first_label(1, "T", 1, 1);
    if (c.pairs_b > 0) labels += first_label(1, "T", 1, 2);
    const std::string shown = "(a,b," + c.output;
    if (c.listing_file) {
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(read_file(dir / "lst"), echo_file(shown + ",output=lst)") + labels);
    } else {
      EXPECT_EQ(run.out, echo_out(shown + ")") + labels);
    }
    EXPECT_EQ(read_file(dir / "a"), a);
    EXPECT_EQ(read_file(dir / "b"), b);
    if (c.output == "c") {
      EXPECT_EQ(read_file(dir / "c"), old);
    }
  }
}

}  // namespace
}  // namespace twine::test
