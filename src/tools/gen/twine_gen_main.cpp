// The twine-gen program: the packed-record file of a dump's text.
#include "env/help.h"
#include "tools/gen/gen_tool.h"
#include "unitio/process.h"
#include "unitio/units.h"

int main(int argc, char** argv) {
  if (int s = twine::help_or_version(argc, argv, "twine-gen", twine::kGenUsage); s >= 0) return s;
  twine::process_start(argc, argv);
  const int status = twine::gen_main(argc, argv);
  twine::units_close_all();
  return status;
}
