#include "merge/driver.h"

#include <string>

#include "env/binding.h"
#include "merge/input.h"
#include "merge/merge_rule.h"
#include "records/label.h"
#include "records/words.h"
#include "records/wrap32.h"
#include "unitio/banner.h"
#include "unitio/lines.h"
#include "unitio/units.h"

namespace twine {
namespace {

// The two record buffers, one per input: static, zero-filled at start, and
// the only place pairs ever live. Pairs are read into them and written from
// them in place.
std::int32_t ibuf[kBufferWords];  // input A
std::int32_t jbuf[kBufferWords];  // input B

constexpr std::int32_t kInputA = 1;
constexpr std::int32_t kInputB = 2;
constexpr std::int32_t kOutput = 3;
constexpr std::int32_t kListing = 6;

std::string counts_line(const Input& a, const Input& b) {
  return "0RECORDS READ =" + edit_int(a.nrr, 6) + edit_int(b.nrr, 6) + ", MERGED FROM EACH =" +
         edit_int(a.nr, 6) + edit_int(b.nr, 6) + ", FOR A MERGED TOTAL OF =" +
         edit_int(wrap_add(a.nr, b.nr), 6);
}

// Reads the next pair of an input that needs one; lists its first label.
[[gnu::hot]] void read_input(Input& in) {
  if (read_next(in) == ReadNext::pair && in.nrr == 1) {
    unit_write_line(kListing, label_line(in.buf, 10));
  }
}

}  // namespace

[[gnu::hot]] void twine_main() {
  // What each unit does, so that no file the run writes can also be bound
  // to another unit.
  unit_declare_role(kInputA, UnitRole::reads);
  unit_declare_role(kInputB, UnitRole::reads);
  unit_declare_role(kOutput, UnitRole::writes);
  unit_declare_role(kListing, UnitRole::writes);

  constexpr std::int32_t units[] = {kInputA, kInputB, kOutput, kListing};
  jclpnt(units);
  unit_rewind(kInputA, handle_none);
  unit_rewind(kInputB, handle_none);
  unit_rewind(kOutput, handle_none);

  Input a{kInputA, ibuf};
  Input b{kInputB, jbuf};
  std::int32_t pname = nc4to8("+XYZ");
  std::int32_t pstep = -1;

  for (;;) {
    // (Only an input whose pair is used up has a read to make: at every
    // pair one of the two has none, and costs no call.)
    if (a.read) read_input(a);
    if (b.read) read_input(b);
    if (a.eof && b.eof) break;

    const MergeDecision d = merge_choice(merge_view(a), merge_view(b), pstep, pname);
    if (d.written == Pick::a) write_pair(kOutput, a);
    if (d.written == Pick::b) write_pair(kOutput, b);
    pstep = d.pstep;
    pname = d.pname;
    a.read = a.read || d.read_a;
    b.read = b.read || d.read_b;
  }

  finish_output(kOutput);
  unit_write_line(kListing, counts_line(a, b));
  xit("TWINE", 0);
}

}  // namespace twine
