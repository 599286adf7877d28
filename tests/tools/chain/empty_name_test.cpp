// An empty file name handed to the layers below the command line: each says
// it names no file, nothing throws, and a run refused for it creates none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/child.h"
#include "support/scratch.h"
#include "tools/chain/chain_args.h"
#include "tools/chain/chain_files.h"
#include "tools/common/commit/replaced_file.h"
#include "unitio/units.h"

namespace twine::test {
namespace {

// Counts direct entries only; the iterator skips . and .., so an empty folder gives 0.
std::size_t entries(const std::string& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(EmptyName, TheFileLayersSayItNamesNoFile) {
  ScratchDir dir;
  // Relative names now resolve in the scratch folder, where entries would count a stray file.
  // Declared after dir, this object is destroyed first, so the folder is left before it is
  // removed.
  ChangeDir here(dir.path());
  EXPECT_FALSE(written_in_place(""));
  EXPECT_EQ(ReplacedFile::folder_for(""), "");
  ReplacedFile file;
  EXPECT_FALSE(file.create("", "twine-chain"));
  EXPECT_NE(file.error_number(), 0);
  EXPECT_EQ(file.path(), "");
  EXPECT_FALSE(file.move_in());

  units_close_all();
  units_start();
  unit_declare_role(3, UnitRole::writes);
  // The two checks ahead of the open let the empty name pass; the open itself refuses it with
  // kErrName, even with create_if_missing.
  EXPECT_FALSE(unit_open_would_conflict(3, "", UnitForm::unformatted, UnitPosition::at_start));
  EXPECT_EQ(unit_check_binding(3, "", UnitForm::unformatted, UnitPosition::at_start, take_errors),
            kDone);
  EXPECT_EQ(unit_open(3, "", UnitForm::unformatted, UnitStatus::create_if_missing,
                      UnitPosition::at_start, take_errors),
            kErrName);
  EXPECT_EQ(entries(dir.path()), 0u);
}

// Each file twine-chain writes, named "": status 43 before any file is made.
TEST(EmptyName, AChainRunRefusedForItCreatesNoFile) {
  struct Case {
    const char* what;
    void (*name)(ChainArgs&);
    const char* role;
  } cases[] = {
      {"output", [](ChainArgs& a) { a.output = ""; }, "the output"},
      {"listing", [](ChainArgs& a) { a.listing = "", a.has_listing = true; }, "the listing"},
      {"dropped", [](ChainArgs& a) { a.dropped = "", a.has_dropped = true; },
       "the file of dropped pairs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    ChangeDir here(dir.path());
    write_file("in1", "");
    write_file("in2", "");
    // The fields are filled directly because the parser would refuse an empty name itself. They
    // start out valid and c.name then spoils one, which ties the refusal to that name.
    ChainArgs args;
    args.output = "out";
    args.inputs = {"in1", "in2"};
    c.name(args);
    // The refusal is seen as an exit status and text on standard error, so the open runs in a
    // child and the loop can go on to the next row.
    const ChildRun run = run_in_child([&] {
      units_close_all();
      units_start();
      ChainFiles files;
      files.open(args);
    });
    EXPECT_EQ(run.status, 43);
    EXPECT_EQ(run.err, "twine-chain: \"\" (" + std::string(c.role) +
                           "): cannot use its name: an empty name names no file; name a file\n");
    // The two are in1 and in2. In the listing and dropped rows the output keeps the usable name
    // out, so creating it before the refusal would make three.
    EXPECT_EQ(entries(dir.path()), 2u);
  }
}

}  // namespace
}  // namespace twine::test
