// The twine-split program: packed-record files split by a label key.
#include "env/help.h"
#include "tools/split/split_tool.h"
#include "unitio/process.h"
#include "unitio/units.h"

int main(int argc, char** argv) {
  if (int s = twine::help_or_version(argc, argv, "twine-split", twine::kSplitUsage); s >= 0) {
    return s;
  }
  twine::process_start(argc, argv);
  const int status = twine::split_main(argc, argv);
  twine::units_close_all();
  return status;
}
