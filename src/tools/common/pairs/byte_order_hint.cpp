/*
 * Interprets a file's first length field, read in both byte orders, against the length of a label
 * record. The unit layer supplies the four bytes and says whether it already took the order from
 * them; the functions here turn that into a hint for a report or a bare order name.
 * take_byte_order_from_file() must come before the unit's first read, the queries after it.
 */
#include "tools/common/pairs/byte_order_hint.h"

#include "records/label.h"
#include "unitio/units.h"

namespace twine {
namespace {

// A label record is eight 64-bit words, whatever the byte order.
constexpr std::uint32_t kLabelRecordBytes = 4 * kMaxFileLabel;

std::uint32_t read_big(const std::array<unsigned char, 4>& b) {
  // Each byte is widened before its shift: as a promoted int, 0x80 << 24 would not fit.
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

std::uint32_t read_little(const std::array<unsigned char, 4>& b) {
  return std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[1]} << 8 | b[0];
}

}  // namespace

const char* byte_order_name(bool big_endian) { return big_endian ? "big-endian" : "little-endian"; }

std::string byte_order_hint(const FirstLength& first, std::int32_t unit) {
  if (!first.known) return {};
  // Damage in a file read in the order it showed is damage in that order.
  if (first.order_found) {
    return std::string("read ") + byte_order_name(first.unit_big_endian) +
           ", the order its first length field shows";
  }
  const std::uint32_t as_big = read_big(first.bytes);
  const std::uint32_t as_little = read_little(first.bytes);
  const std::uint32_t in_unit_order = first.unit_big_endian ? as_big : as_little;
  const std::uint32_t in_other_order = first.unit_big_endian ? as_little : as_big;
  // Bytes 40 00 00 00 on a big-endian unit give 1073741824 in its own order and 64 in the other,
  // so the hint names little.
  if (in_unit_order == kLabelRecordBytes || in_other_order != kLabelRecordBytes) return {};
  const char* order = first.unit_big_endian ? "little" : "big";
  return std::string("looks ") + order + "-endian: ZANT_ENDIAN=" + order + ":" +
         std::to_string(unit) + " reads it";
}

void take_byte_order_from_file(std::int32_t unit) {
  unit_take_order_from_file(unit, static_cast<std::int32_t>(kLabelRecordBytes));
}

std::string found_byte_order(std::int32_t unit) {
  if (!unit_order_found_in_file(unit)) return {};
  return byte_order_name(unit_stores_big_endian(unit));
}

std::string byte_order_hint(std::int32_t unit) {
  return byte_order_hint(unit_first_length(unit), unit);
}

}  // namespace twine
