// Host probes, the character words of four-character names, and byte reversal.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string_view>

#include "records/words.h"

namespace twine {
namespace {

TEST(Words, ProbesFindAFourByteLittleEndianHost) {
  EXPECT_TRUE(lendian());
  EXPECT_EQ(me32o64(), 2);
  EXPECT_EQ(inteflt(), 1);
  // The call is made for its side effect: it fills machtyp, so it has to come before the two
  // checks that read it.
  nc4to8("SPEC");
  EXPECT_EQ(machtyp.machine, 2);
  EXPECT_EQ(machtyp.intsize, 1);
}

TEST(Words, NameWordHoldsTheCharactersInReadingOrder) {
  struct Case {
    std::string_view text;
    std::int32_t word;
  };
  // On a little-endian host the first character is the lowest byte: "SPEC" is 0x43455053, which is
  // 1128616019.
  const Case cases[] = {
      {"SPEC", 1128616019},
      {"LABL", 1279410508},
      {"    ", 538976288},
      {"+XYZ", 1515804715},
      {"ABC\x80", -2143075775},  // a top character of 128 or more sets the sign bit
      {"\xff\xff\xff\xff", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(nc4to8(c.text), c.word);
    std::int32_t in_memory;
    std::memcpy(&in_memory, c.text.data(), 4);
    EXPECT_EQ(nc4to8(c.text), in_memory);
  }
}

TEST(Words, ReverseTurnsFileTextIntoANameWordAndBack) {
  std::int32_t word;
  // The bytes C, E, P, S turned round lie in memory as S, P, E, C, the layout nc4to8 gives for
  // that name.
  std::memcpy(&word, "CEPS", 4);
  const std::int32_t original = word;
  reverse(word, 4);
  EXPECT_EQ(word, nc4to8("SPEC"));
  reverse(word, 4);
  EXPECT_EQ(word, original);

  // 0x80000000 becomes 0x00000080, so the top bit must move down without being smeared over the
  // other bytes.
  std::int32_t sign = INT_MIN;
  reverse(sign, 4);
  EXPECT_EQ(sign, 0x80);
}

}  // namespace
}  // namespace twine
