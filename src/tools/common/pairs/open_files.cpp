#include "tools/common/pairs/open_files.h"

#include <dirent.h>
#include <fcntl.h>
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

std::uint64_t open_descriptors() {
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    std::uint64_t count = 0;
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    // The listing's own descriptor was one of them.
    return count > 0 ? count - 1 : 0;
  }
  // Without /proc, each descriptor up to a bound is asked after.
  struct rlimit rl {};
  const std::uint64_t bound =
      ::getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < 65536
          ? rl.rlim_cur
          : 65536;
  std::uint64_t count = 0;
  for (std::uint64_t fd = 0; fd < bound; ++fd) {
    if (::fcntl(static_cast<int>(fd), F_GETFD) >= 0) ++count;
  }
  return count;
}

}  // namespace twine
