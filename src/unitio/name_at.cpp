#include "unitio/name_at.h"

#include <fcntl.h>
#include <unistd.h>

#include <string_view>

namespace twine {
namespace {

// The folder part of the last name looked up, and its descriptor once a
// second name in a row had it. Only while keeping.
constexpr int kNotTried = -1;
constexpr int kRefused = -2;

struct KeptFolder {
  bool keeping = false;
  std::string part;
  int fd = kNotTried;
};

KeptFolder kept;

}  // namespace

NameAt name_at(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  // A name without a folder part, or one that ends with a slash (a folder
  // whose last part is itself), is looked up as it is.
  if (!kept.keeping || slash == std::string::npos || slash + 1 == name.size()) {
    return {AT_FDCWD, name.c_str()};
  }
  const std::string_view part(name.data(), slash + 1);
  if (part != kept.part) {
    // A folder is opened for the second name in a row that it holds: names
    // that change folder at each file cost no call more than before.
    names_at_forget();
    kept.part = part;
    return {AT_FDCWD, name.c_str()};
  }
  if (kept.fd == kNotTried) {
    // O_PATH: the folder is only named, never read, and needs no right to
    // read it (a folder that may be passed through but not listed). One
    // that cannot be opened so is not tried again for the names after.
    kept.fd = ::open(kept.part.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (kept.fd < 0) kept.fd = kRefused;
  }
  if (kept.fd < 0) return {AT_FDCWD, name.c_str()};
  return {kept.fd, name.c_str() + slash + 1};
}

void names_at_keep(bool keep) {
  if (!keep) names_at_forget();
  kept.keeping = keep;
}

bool names_at_forget() {
  kept.part.clear();
  const int fd = kept.fd;
  kept.fd = kNotTried;
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace twine
