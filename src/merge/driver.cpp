#include "merge/driver.h"

#include "env/banner.h"

namespace twine {

void twine_main() { xit("TWINE", 0); }

}  // namespace twine
