// Holds a JSON document a command wrote to the toolkit's one schema
// (docs/twine-json.schema.json), checked by Debian's python3-jsonschema.
#pragma once

#include <string>

namespace twine::test {

// What the schema finds wrong with `document`, one line a problem; empty
// when the document is valid. A document that is no JSON is a problem too.
std::string schema_problems(const std::string& document);

}  // namespace twine::test
