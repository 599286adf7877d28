/*
 * Walks a unit pair by pair, a label record and then its data record, and gives false at the first
 * label length_rule refuses; a read that ends or fails stops the walk with true.
 */
#include "label_scan.h"

#include <vector>

#include "records/label.h"
#include "records/words.h"
#include "unitio/framing.h"
#include "unitio/units.h"

namespace twine::fuzz {

bool labels_acceptable(std::int32_t unit) {
  const std::int32_t lhead = kLabelWords * machtyp.machine;
  for (;;) {
    std::vector<std::int32_t> file_label(static_cast<std::size_t>(lhead));
    if (unit_read_words(unit, file_label.data(), lhead, take_errors | take_end) != kDone) {
      return true;  // the reader ends here too
    }
    std::int32_t label[kLabelWords];
    for (int i = 0; i < kLabelWords; ++i) {
      label[i] = file_label[static_cast<std::size_t>(jbufpt(i + 1, machtyp.machine) - 1)];
    }
    std::int32_t len = 0, nwds = 0, npack = 0;
    if (!length_rule(label, machtyp, len, nwds, npack)) return false;
    // Labels may announce any length, negative ones included.
    const std::int64_t words = static_cast<std::int64_t>(len) - lhead;
    // Outside 1 to 4095 words nothing is asked for, so a label announcing lhead + 5000 words
    // allocates no buffer.
    const std::int32_t want = words > 0 && words < 4096 ? static_cast<std::int32_t>(words) : 0;
    std::vector<std::int32_t> data(static_cast<std::size_t>(want));
    const Outcome got = unit_read_words(unit, data.data(), want, take_errors | take_end);
    // A data record shorter than announced does not end the walk; the next label is still checked.
    if (got != kDone && got != kErrShortRecord) return true;
  }
}

}  // namespace twine::fuzz
