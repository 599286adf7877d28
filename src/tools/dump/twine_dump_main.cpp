// The twine-dump program: packed-record files as text.
#include "env/help.h"
#include "tools/dump/dump_tool.h"
#include "unitio/process.h"
#include "unitio/units.h"

int main(int argc, char** argv) {
  if (int s = twine::help_or_version(argc, argv, "twine-dump", twine::kDumpUsage); s >= 0) return s;
  twine::process_start(argc, argv);
  const int status = twine::dump_main(argc, argv);
  twine::units_close_all();
  return status;
}
