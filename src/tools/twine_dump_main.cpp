// The twine-dump program: packed-record files as text.
#include "tools/dump_tool.h"
#include "unitio/process.h"
#include "unitio/units.h"

int main(int argc, char** argv) {
  twine::process_start(argc, argv);
  const int status = twine::dump_main(argc, argv);
  twine::units_close_all();
  return status;
}
