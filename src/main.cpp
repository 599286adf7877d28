// The twine program: merges two packed-record files into one.
#include "merge/driver.h"
#include "unitio/process.h"

int main(int argc, char** argv) {
  twine::process_start(argc, argv);
  twine::twine_main();
}
