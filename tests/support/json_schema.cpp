#include "support/json_schema.h"

#include "support/scratch.h"

namespace twine::test {
namespace {

// Reads the document on standard input and prints each problem the schema
// finds with it, exiting 1 when there is any.
constexpr const char* kCheck = R"py(
import json, sys, jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft202012Validator.check_schema(schema)
try:
    doc = json.loads(sys.stdin.read())
except ValueError as e:
    print("not JSON: %s" % e)
    sys.exit(1)
bad = 0
for e in jsonschema.Draft202012Validator(schema).iter_errors(doc):
    print("%s: %s" % ("/".join(str(p) for p in e.absolute_path) or "(top)", e.message))
    bad = 1
sys.exit(bad)
)py";

}  // namespace

std::string schema_problems(const std::string& document) {
  const std::string schema = std::string(TWINE_SOURCE_DIR) + "/docs/twine-json.schema.json";
  const Run run = run_program("/usr/bin/python3", {"-c", kCheck, schema}, "/", {}, document);
  if (run.status == 0) return {};
  return run.out + run.err + (run.out.empty() && run.err.empty() ? "the check failed\n" : "");
}

}  // namespace twine::test
