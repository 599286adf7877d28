#include "unitio/units.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "unitio/endian_setting.h"
#include "unitio/sysio.h"
#include "unitio/unit_table.h"

namespace twine {

std::vector<UnitEntry*> unit_direct_index;

namespace {

// The unit table: the entries in the order they were created (the order in
// which they are closed); entries never move once created. It lives until
// the process ends and is never destroyed: the process's end gives its
// memory back at once, where destroying a thousand entries would give back
// their buffers one system call at a time, and nothing may use a unit
// after its entry is gone (a report from a destructor at exit, say).
std::vector<std::unique_ptr<UnitEntry>>& table() {
  static auto* const units = new std::vector<std::unique_ptr<UnitEntry>>;
  return *units;
}

// Units outside the directly indexed range, by number.
std::unordered_map<std::int32_t, UnitEntry*>& other_index() {
  static std::unordered_map<std::int32_t, UnitEntry*> index;
  return index;
}

UnitEntry*& index_slot(std::int32_t unit) {
  if (unit < 0 || unit >= kDirectUnits) return other_index()[unit];
  const auto at = static_cast<std::size_t>(unit);
  std::vector<UnitEntry*>& direct = unit_direct_index;
  if (at >= direct.size()) direct.resize(std::max(at + 1, 2 * direct.size()));
  return direct[at];
}

// The byte order setting, read once when the table is set up.
EndianSetting& endian_setting_store() {
  static EndianSetting setting;
  return setting;
}

// The program's name, for the messages about the setting.
std::string& program_name() {
  static std::string name = "twine";
  return name;
}

// Ends the process over the setting: "PROGRAM: ZANT_ENDIAN=VALUE: why" on
// standard error, before any unit is connected or any file touched.
[[noreturn]] void refuse_endian_setting(std::string_view why) {
  const char* value = std::getenv("ZANT_ENDIAN");
  const std::string message = program_name() + ": ZANT_ENDIAN=" +
                              std::string(value != nullptr ? value : "") + ": " +
                              std::string(why) + "\n";
  struct iovec iov = {const_cast<char*>(message.data()), message.size()};
  write_all(2, &iov, 1);
  std::exit(kEndianSettingStatus);
}

// Reads ZANT_ENDIAN; a malformed value ends the process.
void read_endian_setting() {
  const char* value = std::getenv("ZANT_ENDIAN");
  if (parse_endian_setting(value != nullptr ? value : "", endian_setting_store())) return;
  refuse_endian_setting(
      "malformed value: expected big, little or native, for every unit or followed by a colon "
      "and unit numbers separated by commas (for example big:1,3)");
}

}  // namespace

const EndianSetting& unit_endian_setting() { return endian_setting_store(); }

const std::vector<std::unique_ptr<UnitEntry>>& unit_entries() { return table(); }

UnitEntry& unit_entry_slow(std::int32_t unit) {
  UnitEntry*& slot = index_slot(unit);
  if (slot == nullptr) {
    table().push_back(std::make_unique<UnitEntry>());
    slot = table().back().get();
    slot->number = unit;
  }
  return *slot;
}

void units_start(std::string_view program) {
  program_name() = program;
  read_endian_setting();
  // Units 0 and 6 start on standard error and standard output, unless their
  // variable names a file: then they connect to it on first use.
  for (auto [unit, fd] : {std::pair{0, 2}, std::pair{6, 1}}) {
    UnitEntry& e = unit_entry(unit);
    char var[16];
    std::snprintf(var, sizeof var, "ZANT%d", unit);
    if (std::getenv(var) == nullptr) unit_connect_standard(e, fd);
  }
}

void units_refuse_unused_endian_units(std::int32_t first_extra, std::int32_t last_extra,
                                      std::string_view extra_text) {
  const std::int32_t unit = first_unit_not_used(endian_setting_store(), first_extra, last_extra);
  if (unit < 0) return;
  std::string why = "unit " + std::to_string(unit) + " is not one that " + program_name() +
                    " uses; name units 1, 2, 3, 4, 7 and 8";
  if (!extra_text.empty()) why += ", or " + std::string(extra_text);
  refuse_endian_setting(why);
}

void unit_declare_role(std::int32_t unit, UnitRole role) { unit_entry(unit).role = role; }

Outcome units_close_all(std::int32_t* failed_unit) {
  Outcome outcome = kDone;
  for (auto& e : table()) {
    if (!unit_disconnect(*e) && outcome == kDone) {
      outcome = e->last_error = kErrWrite;
      e->last_cause = Cause::system;
      if (failed_unit != nullptr) *failed_unit = e->number;
    }
  }
  return outcome;
}

}  // namespace twine
