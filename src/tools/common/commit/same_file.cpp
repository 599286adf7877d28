/*
 * Compares device and inode number, so hard links to one regular file match, and a failed stat
 * counts as no match.
 */
#include "tools/common/commit/same_file.h"

#include <sys/stat.h>

namespace twine {
namespace {

// Inode numbers are unique only within one device.
bool same(const struct stat& a, const struct stat& b) {
  return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool same_regular_file(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && same(sa, sb);
}

bool same_regular_file(int fd, const std::string& name) {
  struct stat sf {};
  struct stat sn {};
  return ::fstat(fd, &sf) == 0 && ::stat(name.c_str(), &sn) == 0 && same(sf, sn);
}

}  // namespace twine
