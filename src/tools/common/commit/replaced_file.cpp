#include "tools/common/commit/replaced_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tools/common/commit/leftovers.h"
#include "tools/common/commit/pending_files.h"
#include "tools/common/text/text_form.h"

namespace twine {
namespace {

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names once symbolic links are followed (a link to a file
// that does not exist yet names the file to be made).
std::string follow_links(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) return path;
    const std::string to(target, static_cast<std::size_t>(n));
    path = to.front() == '/' ? to : folder_of(path) + "/" + to;
  }
  return path;
}

// Whether the file open on `fd` is still the one `path` names.
bool still_named(int fd, const std::string& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Forces a folder's entries to the disk.
bool sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  const int err = errno;
  ::close(fd);
  errno = err;
  return synced;
}

// How many times a new file is made again when another run, sweeping
// leftovers, took the one just made before it was locked.
constexpr int kAttempts = 8;

}  // namespace

bool written_in_place(const std::string& destination) {
  struct stat st {};
  return !destination.empty() && ::stat(destination.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

std::string ReplacedFile::folder_for(const std::string& destination) {
  return destination.empty() ? std::string() : folder_of(follow_links(destination));
}

bool ReplacedFile::create(const std::string& destination, std::string_view program) {
  discard();
  if (destination.empty()) return fail(ENOENT, "an empty name names no file");
  destination_ = follow_links(destination);
  folder_ = folder_of(destination_);
  struct stat st {};
  const unsigned mode = ::stat(destination_.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  return make(base_of(destination_), program, mode);
}

bool ReplacedFile::create_scratch(std::string_view program) {
  discard();
  destination_.clear();
  const char* tmp = std::getenv("TMPDIR");
  folder_ = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  return make("stdout", program, 0);
}

bool ReplacedFile::make(const std::string& base, std::string_view program, unsigned mode) {
  pending_install();
  if (mode == 0) {
    // The mode a new file gets: 0666 less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const std::string prefix = new_file_prefix(folder_, base, program);
  remove_leftovers(folder_, prefix, program);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    path_ = folder_ + "/" + prefix + std::string(kUniqueChars, 'X');
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) {
      const int err = errno;
      path_.clear();
      return fail(err, "cannot make a new file in the folder " + printable(folder_) + ": " +
                           std::strerror(err));
    }
    slot_ = pending_add(path_);
    // The lock is held on a descriptor of its own, read-only: the file's
    // writer closes its descriptor, checked, before the move, and this one
    // stays open until the file has its final name.
    lock_fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    const int open_error = errno;
    const bool locked = lock_fd_ >= 0 && ::flock(lock_fd_, LOCK_EX | LOCK_NB) == 0;
    // A file system without locks holds none: no run can remove the file.
    const bool held = locked || (lock_fd_ >= 0 && errno != EWOULDBLOCK);
    if (held && still_named(lock_fd_, path_)) {
      const bool moded = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
      const int mode_error = errno;
      ::close(fd);  // nothing was written through it
      if (moded) return true;
      const std::string made = path_;
      discard();
      return fail(mode_error, "cannot set the mode of " + printable(made) + ": " +
                                  std::strerror(mode_error));
    }
    ::close(fd);
    if (lock_fd_ < 0 && open_error != ENOENT) {
      const std::string made = path_;
      discard();
      return fail(open_error, "cannot open " + printable(made) + ": " +
                                  std::strerror(open_error));
    }
    // Taken by a run that removes leftovers: that run removes it, and the
    // name may no longer be this file's.
    pending_forget(slot_);
    slot_ = -1;
    release();
  }
  return fail(EAGAIN, "cannot make a new file in the folder " + printable(folder_) +
                          ": other runs kept removing it");
}

bool ReplacedFile::commit(bool sync) {
  if (path_.empty() || destination_.empty()) return false;
  if (sync) {
    // Unlocked, the file has no descriptor left: one is opened to force it.
    const int fd = lock_fd_ >= 0 ? lock_fd_ : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool forced = fd >= 0 && ::fsync(fd) == 0;
    const int err = errno;
    if (fd >= 0 && fd != lock_fd_) ::close(fd);
    if (!forced) {
      return fail(err, "cannot force " + printable(path_) + " to the disk: " + std::strerror(err));
    }
  }
  if (::rename(path_.c_str(), destination_.c_str()) != 0) {
    const int err = errno;
    return fail(err, "cannot move the new file " + printable(path_) + " over it: " +
                         std::strerror(err));
  }
  pending_forget(slot_);
  slot_ = -1;
  path_.clear();
  // The lock's descriptor wrote nothing: its close cannot lose data.
  release();
  if (sync && !sync_folder(folder_)) {
    return fail(errno, "replaced, but its folder " + printable(folder_) +
                           " could not be forced to the disk: " + std::strerror(errno));
  }
  return true;
}

void ReplacedFile::discard() {
  if (!path_.empty()) ::unlink(path_.c_str());
  pending_forget(slot_);
  slot_ = -1;
  path_.clear();
  release();
}

void ReplacedFile::release() {
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
}

bool ReplacedFile::fail(int err, std::string message) {
  errno_ = err;
  error_ = std::move(message);
  return false;
}

}  // namespace twine
