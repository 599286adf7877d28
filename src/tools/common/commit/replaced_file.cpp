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

bool ReplacedFile::create(const std::string& destination, std::string_view program,
                          std::string_view kind) {
  discard();
  if (destination.empty()) return fail(ENOENT, "an empty name names no file");
  destination_ = follow_links(destination);
  folder_ = folder_of(destination_);
  struct stat st {};
  const unsigned mode = ::stat(destination_.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  return make(base_of(destination_), program, kind, mode);
}

bool ReplacedFile::create_scratch(std::string_view program, std::string_view kind) {
  discard();
  destination_.clear();
  const char* tmp = std::getenv("TMPDIR");
  folder_ = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  return make("stdout", program, kind, 0);
}

bool ReplacedFile::make(const std::string& base, std::string_view program, std::string_view kind,
                        unsigned mode) {
  pending_install();
  if (mode == 0) {
    // The mode a new file gets: 0666 less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const std::string prefix = new_file_prefix(folder_, base, program, kind);
  remove_leftovers(folder_, base, program);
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

bool ReplacedFile::force() {
  if (path_.empty()) return false;
  // Unlocked, the file has no descriptor left: one is opened to force it.
  const int fd = lock_fd_ >= 0 ? lock_fd_ : ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  const bool forced = fd >= 0 && ::fsync(fd) == 0;
  const int err = errno;
  if (fd >= 0 && fd != lock_fd_) ::close(fd);
  if (forced) return true;
  return fail(err, "cannot force its new file " + printable(path_) + " to the disk: " +
                       std::strerror(err));
}

bool ReplacedFile::move_in() {
  if (path_.empty() || destination_.empty() || moved_) return fail(EINVAL, "no new file to move");
  const auto failed = [&](int err) {
    return fail(err, "cannot move its new file " + printable(path_) + " into place: " +
                         std::strerror(err));
  };
  // One call swaps the two names: the destination is the new file, and the
  // old one waits under the new file's name, whole, should the set of files
  // this one belongs to have to be put back.
  if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, destination_.c_str(), RENAME_EXCHANGE) == 0) {
    old_path_ = path_;
  } else if (errno == ENOENT) {
    // No old file to keep (or no new one, which the rename finds out).
    if (::rename(path_.c_str(), destination_.c_str()) != 0) return failed(errno);
    old_path_.clear();
  } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
    // A file system without exchange: the old file is first renamed to a
    // hidden name of its own, then the new one takes its name.
    std::string aside = folder_ + "/" + base_of(path_);
    aside.replace(aside.size() - kUniqueChars, kUniqueChars, std::string(kUniqueChars, 'X'));
    const int fd = ::mkstemp(aside.data());
    if (fd < 0) return failed(errno);
    ::close(fd);
    if (::rename(destination_.c_str(), aside.c_str()) != 0) {
      const int err = errno;
      ::unlink(aside.c_str());
      return failed(err);
    }
    if (::rename(path_.c_str(), destination_.c_str()) != 0) {
      const int err = errno;
      ::rename(aside.c_str(), destination_.c_str());
      return failed(err);
    }
    old_path_ = aside;
  } else {
    return failed(errno);
  }
  moved_ = true;
  // Nothing may remove what the hidden name holds now but settle().
  pending_forget(slot_);
  slot_ = -1;
  return true;
}

bool ReplacedFile::move_back() {
  if (!moved_) return true;
  bool back = false;
  if (old_path_.empty()) {
    back = ::rename(destination_.c_str(), path_.c_str()) == 0;
  } else if (old_path_ == path_) {
    back = ::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, destination_.c_str(),
                       RENAME_EXCHANGE) == 0;
  } else {
    // The old bytes take their name again; the new ones go with the rename.
    back = ::rename(old_path_.c_str(), destination_.c_str()) == 0;
    if (back) path_.clear();
  }
  if (!back) {
    const int err = errno;
    return fail(err, "cannot put the old file back from " + printable(old_path_.empty() ? path_ : old_path_) +
                         ": " + std::strerror(err));
  }
  moved_ = false;
  old_path_.clear();
  if (!path_.empty()) slot_ = pending_add(path_);
  return true;
}

void ReplacedFile::settle() {
  if (!moved_) return;
  if (!old_path_.empty()) ::unlink(old_path_.c_str());
  old_path_.clear();
  moved_ = false;
  path_.clear();
  // The lock's descriptor wrote nothing: its close cannot lose data.
  release();
}

void ReplacedFile::discard() {
  if (moved_) move_back();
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
