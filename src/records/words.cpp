#include "records/words.h"

#include <cmath>
#include <cstring>

namespace twine {

MachTyp machtyp;

std::int32_t me32o64() {
  // Copy one integer word from the start of sqrt(2) over the start of
  // 1 - sqrt(2): the values become equal only if that word covers all
  // 64 bits.
  const double root2 = std::sqrt(2.0);
  double anum = 1.0 - root2;
  const double bnum = root2;
  std::int32_t word;
  std::memcpy(&word, &bnum, sizeof word);
  std::memcpy(&anum, &word, sizeof word);
  return anum == bnum ? 1 : 2;
}

std::int32_t inteflt() {
  // The same test for the default floating word, sqrt(2) in single
  // precision: one integer word covers it whole when they are as wide.
  const float anum = std::sqrt(2.0f);
  float bnum = 0.0f;
  std::int32_t word;
  std::memcpy(&word, &anum, sizeof word);
  std::memcpy(&bnum, &word, sizeof word < sizeof bnum ? sizeof word : sizeof bnum);
  return anum == bnum ? 1 : 2;
}

namespace {

// Saved state of nc4to8, set up on its first call.
struct NameState {
  std::int32_t iflag = 0;
  int kuppr = 1;
  int kstrt = 1;
  int kfnsh = 1;
  int kincr = 1;
  int iordr[4] = {1, 2, 3, 4};
};

NameState& name_state() {
  static NameState state;
  return state;
}

}  // namespace

std::int32_t nc4to8(std::string_view cho4) {
  NameState& s = name_state();
  if (s.iflag != -99) {
    machtyp.machine = me32o64();
    machtyp.intsize = inteflt();
    s.kuppr = (machtyp.machine == 1 && machtyp.intsize == 1) ? 2 : 1;
    if (lendian()) {
      s.iordr[0] = 4; s.iordr[1] = 3; s.iordr[2] = 2; s.iordr[3] = 1;
      s.kstrt = s.kuppr; s.kfnsh = 1; s.kincr = -1;
    } else {
      s.iordr[0] = 1; s.iordr[1] = 2; s.iordr[2] = 3; s.iordr[3] = 4;
      s.kstrt = 1; s.kfnsh = s.kuppr; s.kincr = 1;
    }
    s.iflag = -99;
  }
  char groups[2][4] = {{' ', ' ', ' ', ' '}, {' ', ' ', ' ', ' '}};
  for (std::size_t i = 0; i < 4 && i < cho4.size(); ++i) groups[0][i] = cho4[i];
  // Shifted in unsigned arithmetic: the top character may set the sign bit.
  std::uint32_t value = 0;
  for (int g = s.kstrt; s.kincr > 0 ? g <= s.kfnsh : g >= s.kfnsh; g += s.kincr) {
    for (int i = 0; i < 4; ++i) {
      value = (value << 8) | static_cast<unsigned char>(groups[g - 1][s.iordr[i] - 1]);
    }
  }
  return static_cast<std::int32_t>(value);
}

void ensure_machtyp() {
  if (machtyp.machine == 0) nc4to8("    ");
}

}  // namespace twine
