// The twine program: merges two packed-record files into one.
#include "env/help.h"
#include "env/option_guard.h"
#include "merge/driver.h"
#include "merge/usage.h"
#include "unitio/process.h"
#include "unitio/units.h"

int main(int argc, char** argv) {
  // Asked before the units start, so that help works whatever the
  // environment holds (a malformed ZANT_ENDIAN ends the start-up).
  if (int s = twine::help_or_version(argc, argv, "twine", twine::kTwineUsage); s >= 0) return s;
  // An option in the companions' style would be taken as a file name and
  // merged into, so it is refused before any file is opened.
  if (int s = twine::refuse_option_like_argument(argc, argv); s >= 0) return s;
  twine::process_start(argc, argv, "twine");
  twine::units_refuse_unused_endian_units();
  twine::twine_main();
}
