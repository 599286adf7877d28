/*
 * Turns the text of a byte-order setting into an EndianSetting and answers questions about it per
 * unit. The parser fills the default order and, when a list is given, the named units with their
 * shared order; the query functions only read that result. A unit's order comes from the list if
 * it is there, else from the default.
 */
#include "unitio/endian_setting.h"

#include <algorithm>
#include <iterator>

namespace twine {
namespace {

// Unit numbers are 0 to 2147483647, written in decimal without a sign.
bool parse_unit(std::string_view digits, std::int32_t& unit) {
  // Ten digits is the length of 2147483647, so the sum below stays far within 64 bits; leading
  // zeros count too.
  if (digits.empty() || digits.size() > 10) return false;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > 2147483647) return false;
  unit = static_cast<std::int32_t>(value);
  return true;
}

}  // namespace

bool parse_endian_setting(std::string_view value, EndianSetting& setting, bool host_big) {
  // Reset first: a refused value leaves the host's order for every unit, since the list is stored
  // only once all of it has parsed.
  setting = {};
  setting.default_big = host_big;
  if (value.empty()) return true;
  const std::size_t colon = value.find(':');
  const std::string_view order = value.substr(0, colon);
  bool big = false;
  if (order == "big") {
    big = true;
  } else if (order == "little") {
    big = false;
  } else if (order == "native") {
    big = host_big;
  } else {
    return false;
  }
  if (colon == std::string_view::npos) {
    setting.default_big = big;
    setting.every_unit = true;
    return true;
  }
  std::vector<std::int32_t> units;
  std::string_view list = value.substr(colon + 1);
  for (;;) {
    const std::size_t comma = list.find(',');
    std::int32_t unit = 0;
    // An empty item is refused here, so "big:", "big:1," and "big:1,,3" are all malformed.
    if (!parse_unit(list.substr(0, comma), unit)) return false;
    units.push_back(unit);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  setting.named_big = big;
  setting.named = std::move(units);
  return true;
}

bool stores_big_endian(const EndianSetting& setting, std::int32_t unit) {
  const bool listed =
      std::find(setting.named.begin(), setting.named.end(), unit) != setting.named.end();
  return listed ? setting.named_big : setting.default_big;
}

bool names_unit(const EndianSetting& setting, std::int32_t unit) {
  return setting.every_unit ||
         std::find(setting.named.begin(), setting.named.end(), unit) != setting.named.end();
}

std::int32_t first_unit_not_used(const EndianSetting& setting, std::int32_t first_extra,
                                 std::int32_t last_extra) {
  for (const std::int32_t unit : setting.named) {
    const bool everyones = std::find(std::begin(kEveryCommandsUnits), std::end(kEveryCommandsUnits),
                                     unit) != std::end(kEveryCommandsUnits);
    // With extras 9..9, the list 1,9,12 gives 12.
    if (!everyones && (unit < first_extra || unit > last_extra)) return unit;
  }
  return -1;
}

}  // namespace twine
