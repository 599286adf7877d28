// A fresh unit table per test, with the listing (unit 6) on a file of the
// test's own scratch folder so that every listing line can be checked.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "records/words.h"
#include "support/scratch.h"
#include "unitio/units.h"

namespace twine::test {

class UnitFiles : public ::testing::Test {
 protected:
  void SetUp() override { fresh_units(); }
  void TearDown() override { units_close_all(); }

  // Closes every unit and starts again with an empty listing; a table of
  // cases calls it before each case.
  void fresh_units() {
    units_close_all();
    units_start();
    nc4to8("    ");  // fills machtyp
    write_file(dir / "listing", "");
    ASSERT_EQ(unit_open(6, dir / "listing", UnitForm::formatted, UnitStatus::create_if_missing,
                        UnitPosition::at_start, take_errors),
              kDone);
  }

  // Writes `bytes` to a file of the scratch folder and connects `unit` to it.
  void open_file(std::int32_t unit, const std::string& name, std::string_view bytes) {
    write_file(dir / name, bytes);
    ASSERT_EQ(unit_open(unit, dir / name, UnitForm::unformatted, UnitStatus::must_exist,
                        UnitPosition::at_start, take_errors),
              kDone);
  }

  std::string listing() const { return read_file(dir / "listing"); }

  ScratchDir dir;
};

// The 4 bytes of a word as the host stores it.
inline std::string le(std::int32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  return std::string(b, 4);
}

// The word whose bytes in memory are the four characters.
inline std::int32_t bytes_word(std::string_view four) {
  std::int32_t v;
  std::memcpy(&v, four.data(), 4);
  return v;
}

}  // namespace twine::test
