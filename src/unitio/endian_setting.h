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

// The units a unit list may name for any command: the inputs (1, 2), the
// output (3), the file of dropped pairs (4) and the temporary files of a
// merge in passes (7, 8). A setting is often exported for several commands
// at once, so each accepts them all, whether it uses them or not.
inline constexpr std::int32_t kEveryCommandsUnits[] = {1, 2, 3, 4, 7, 8};

// The first unit of the setting's list, in the order listed, that is
// neither one of kEveryCommandsUnits nor within first_extra..last_extra
// (the units of a command's own, none when last_extra < first_extra); -1
// when there is none. A value for every unit lists none.
std::int32_t first_unit_not_used(const EndianSetting& setting, std::int32_t first_extra,
                                 std::int32_t last_extra);

}  // namespace twine
