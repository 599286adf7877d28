#include "merge/input.h"

#include "records/label.h"
#include "records/reader.h"
#include "records/wrap32.h"
#include "records/writer.h"
#include "unitio/units.h"

namespace twine {

ReadNext read_next(Input& in) {
  if (!in.read || in.eof) return ReadNext::none;
  std::int32_t k = 0;
  fbuffin_split(in.unit, in.buffers, k, in.len, in.buf);
  in.read = false;
  if (k >= 0) {
    // End of file, or trouble the reader has already listed: this input is
    // finished, the merge goes on with the others.
    in.eof = true;
    return k == kReadEnd ? ReadNext::ended : ReadNext::damaged;
  }
  in.nrr = wrap_add(in.nrr, 1);
  return ReadNext::pair;
}

void write_pair(std::int32_t output, Input& in) {
  std::int32_t k = 0;
  fbufout(output, in.buf, in.len, k);
  if (k == kWriteFailed) unit_fatal(output, unit_last_error(output));
  in.nr = wrap_add(in.nr, 1);
}

void gather_pair(std::int32_t output, Input& in) {
  std::int32_t k = 0;
  fbufout_gathered(output, in.buf, in.len, k);
  if (k == kWriteFailed) unit_fatal(output, unit_last_error(output));
  in.nr = wrap_add(in.nr, 1);
}

void finish_output(std::int32_t output) {
  unit_endfile(output, handle_none);
  unit_close(output, handle_none);
}

}  // namespace twine
