/*
 * Turns on both kinds of detection for a unit, compression first, then byte order.
 */
#include "tools/common/pairs/input_unit.h"

#include "tools/common/compress/stream_filters.h"
#include "tools/common/pairs/byte_order_hint.h"

namespace twine {

void read_as_the_file_shows(std::int32_t unit) {
  read_compressed(unit);
  take_byte_order_from_file(unit);
}

}  // namespace twine
