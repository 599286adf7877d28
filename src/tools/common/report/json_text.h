// The JSON documents of the companions, as they are written: every one
// carries the schema's version (docs/json.md) and is indented, ends in a
// newline, and has the stray bytes of a name that is not UTF-8 replaced.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace twine {

// The version of the documents' one schema, docs/twine-json.schema.json.
inline constexpr int kJsonFormatVersion = 1;

inline std::string json_text(const nlohmann::ordered_json& document) {
  return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace twine
