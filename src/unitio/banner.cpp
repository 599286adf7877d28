/*
 * Builds the END line and ends the process with it: gathered records are flushed first, then the
 * line goes to the listing or the error unit, and the code picks abort or stop.
 */
#include "unitio/banner.h"

#include "unitio/gather.h"
#include "unitio/lines.h"
#include "unitio/process.h"
#include "unitio/units.h"

namespace twine {

std::string banner_line(std::string_view name, std::int32_t n) {
  const std::string_view filler = n >= 0 ? "--------" : "********";
  std::string line = "0";
  line += filler;
  line += "  END  ";
  // Cut or padded to 8 columns, which keeps the line at 1 + 8 + 7 + 8 + 72 + 8 = 104.
  std::string name8(name.substr(0, 8));
  name8.resize(8, ' ');
  line += name8;
  for (int i = 0; i < 9; ++i) line += filler;
  line += edit_int(n, 8);
  return line;
}

void xit(std::string_view name, std::int32_t n, BannerTo to) {
  constexpr std::int32_t kListingUnit = 6;
  constexpr std::int32_t kErrorUnit = 0;
  // Gathered records reach their files before the banner claims an end.
  units_flush_gathered();
  const bool off_listing =
      to == BannerTo::error_unit || unit_line_would_meet_bound_file(kListingUnit);
  unit_write_line(off_listing ? kErrorUnit : kListingUnit, banner_line(name, n));
  if (n <= -1 && n >= -100) abort_run();
  stop_run();
}

}  // namespace twine
