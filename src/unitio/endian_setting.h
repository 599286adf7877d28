// The byte order of unformatted units, chosen by the variable ZANT_ENDIAN:
// "big", "little" or "native" for every unit, or followed by a colon and a
// comma-separated list of unit numbers ("big:1,3") for those units only.
// Units it does not name keep the host's order.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace twine {

struct EndianSetting {
  bool all_big = false;                 // every unit stores big-endian
  std::vector<std::int32_t> big_units;  // these units store big-endian
};

// Parses a value of ZANT_ENDIAN; false when it is malformed. An empty value
// is the host's order for every unit.
bool parse_endian_setting(std::string_view value, EndianSetting& setting);

// Whether `unit` stores its words and length fields big-endian.
bool stores_big_endian(const EndianSetting& setting, std::int32_t unit);

}  // namespace twine
