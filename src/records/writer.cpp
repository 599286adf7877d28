#include "records/writer.h"

#include <span>

#include "records/convert.h"
#include "records/label.h"
#include "records/words.h"
#include "unitio/framing.h"
#include "unitio/gather.h"

namespace twine {

void wrtbuf(std::int32_t nf, const std::int32_t* ibuf, std::int32_t length, bool& ok) {
  ok = unit_write_words(nf, ibuf, length > 0 ? length : 0, take_errors) == kDone;
}

namespace {

using RecordTransfer = Outcome (*)(std::int32_t, std::span<const WordRecord>, Handling);

// k = -2 when the pair was written, 2 when a write failed (no message; the
// unit's last error says which). The buffer comes back as it was in every case.
void write_pair_with(RecordTransfer transfer, std::int32_t nf, std::int32_t* ibuf,
                     std::int32_t imax, std::int32_t& k) {
  ensure_machtyp();
  const std::int32_t machine = machtyp.machine;

  std::int32_t jbuf[kMaxFileLabel];
  label_to_file(ibuf, machine, jbuf);

  // The data go out straight from the caller's buffer, converted in place
  // for the write and converted back after it, whatever its outcome.
  std::int32_t* data = ibuf + kLabelWords;
  const std::int32_t ndata = imax > kLabelWords ? imax - kLabelWords : 0;
  const bool flips = data_form_differs(ibuf, ndata);
  if (flips) flip_data_form(ibuf, data, ndata);

  // Label and data record in one transfer; imax <= 0 asks for the label only.
  const WordRecord records[2] = {{jbuf, kLabelWords * machine}, {data, ndata}};
  const std::size_t count = imax > 0 ? 2 : 1;
  const Outcome outcome = transfer(nf, std::span(records, count), take_errors);

  if (flips) flip_data_form(ibuf, data, ndata);
  k = outcome == kDone ? kWritten : kWriteFailed;
}

}  // namespace

void fbufout(std::int32_t nf, std::int32_t* ibuf, std::int32_t imax, std::int32_t& k) {
  write_pair_with(unit_write_records, nf, ibuf, imax, k);
}

void fbufout_gathered(std::int32_t nf, std::int32_t* ibuf, std::int32_t imax, std::int32_t& k) {
  write_pair_with(unit_gather_records, nf, ibuf, imax, k);
}

}  // namespace twine
