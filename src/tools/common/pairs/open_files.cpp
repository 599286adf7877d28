#include "tools/common/pairs/open_files.h"

#include <sys/resource.h>

namespace twine {

bool make_room_for_files(std::uint64_t need, std::uint64_t& limit) {
  struct rlimit rl {};
  // A limit that cannot be read cannot be raised either: the opens will
  // tell whether the files fit.
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return true;
  if (rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur >= need) return true;
  if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < need) {
    limit = rl.rlim_max;
    return false;
  }
  struct rlimit raised = {rl.rlim_max, rl.rlim_max};
  if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return true;
  // A hard limit above what the system grants one process: ask for what
  // is needed only.
  raised.rlim_cur = need;
  if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) return true;
  limit = rl.rlim_cur;
  return false;
}

}  // namespace twine
