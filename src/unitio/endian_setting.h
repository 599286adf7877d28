// The byte order of unformatted units, chosen by the variable ZANT_ENDIAN:
// "big", "little" or "native" for every unit, or followed by a colon and a
// comma-separated list of unit numbers ("big:1,3") for those units only.
// Units it does not name keep the host's order.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

namespace twine {

struct EndianSetting {
  bool default_big = std::endian::native == std::endian::big;  // units not named
  bool named_big = false;           // the order of the named units
  std::vector<std::int32_t> named;  // units with an order of their own
  bool every_unit = false;          // a value without a unit list: names them all
};

// Parses a value of ZANT_ENDIAN; false when it is malformed. An empty value
// is the host's order for every unit. `host_big` is the host's order, a
// parameter so that either host can be tried on one machine.
bool parse_endian_setting(std::string_view value, EndianSetting& setting,
                          bool host_big = std::endian::native == std::endian::big);

// Whether `unit` stores its words and length fields big-endian.
bool stores_big_endian(const EndianSetting& setting, std::int32_t unit);

// Whether the setting names `unit`: a value for every unit names them all,
// a unit list the units in it; an empty value names none.
bool names_unit(const EndianSetting& setting, std::int32_t unit);

}  // namespace twine
