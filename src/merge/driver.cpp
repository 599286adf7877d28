#include "merge/driver.h"

#include <string>

#include "env/banner.h"
#include "env/binding.h"
#include "merge/merge_rule.h"
#include "records/label.h"
#include "records/reader.h"
#include "records/words.h"
#include "records/wrap32.h"
#include "records/writer.h"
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

// One input of the merge and its counts.
struct Input {
  std::int32_t unit;
  std::int32_t* buf;
  std::int32_t len = 0;    // words of the pair in the buffer, as the reader gave them
  bool eof = false;        // no more pairs to give
  bool read = true;        // its current pair is used up
  std::int32_t nrr = 0;    // pairs read
  std::int32_t nr = 0;     // pairs written to the output
};

std::string counts_line(const Input& a, const Input& b) {
  return "0RECORDS READ =" + edit_int(a.nrr, 6) + edit_int(b.nrr, 6) + ", MERGED FROM EACH =" +
         edit_int(a.nr, 6) + edit_int(b.nr, 6) + ", FOR A MERGED TOTAL OF =" +
         edit_int(wrap_add(a.nr, b.nr), 6);
}

// Reads the next pair of an input that needs one; lists its first label.
void read_next(Input& in) {
  if (!in.read || in.eof) return;
  std::int32_t k = 0;
  fbuffin(in.unit, in.buf, kBufferWords, k, in.len);
  in.read = false;
  if (k >= 0) {
    // End of file, or trouble the reader has already listed: this input is
    // finished, the merge goes on with the other.
    in.eof = true;
    return;
  }
  in.nrr = wrap_add(in.nrr, 1);
  if (in.nrr == 1) unit_write_line(kListing, label_line(in.buf, 10));
}

// Writes the pair of an input to the output. A failed write ends the run
// with the unit layer's report for that error: a merged file that is empty
// or cut must never look like a success.
void write_pair(Input& in) {
  std::int32_t k = 0;
  fbufout(kOutput, in.buf, in.len, k);
  if (k == kWriteFailed) unit_fatal(kOutput, unit_last_error(kOutput));
  in.nr = wrap_add(in.nr, 1);
}

MergeInput merge_view(const Input& in) {
  return {!in.eof, {in.buf[kStep], in.buf[kName], in.buf[kLevel]}};
}

}  // namespace

void twine_main() {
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
    read_next(a);
    read_next(b);
    if (a.eof && b.eof) break;

    const MergeDecision d = merge_choice(merge_view(a), merge_view(b), pstep, pname);
    if (d.written == Pick::a) write_pair(a);
    if (d.written == Pick::b) write_pair(b);
    pstep = d.pstep;
    pname = d.pname;
    a.read = a.read || d.read_a;
    b.read = b.read || d.read_b;
  }

  // An existing output file that this run never wrote still holds an older
  // result: empty it, so the output is exactly this run's.
  unit_endfile(kOutput, handle_none);
  // Some file systems report a failed write only at the close: close the
  // output before the counts claim a normal end.
  unit_close(kOutput, handle_none);
  unit_write_line(kListing, counts_line(a, b));
  xit("TWINE", 0);
}

}  // namespace twine
