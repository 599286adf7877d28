#include "tools/common/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "tools/common/text_form.h"

namespace twine {
namespace {

// The new files not yet committed, for removal by a signal handler or at
// exit: a run that ends through a fatal report exits without unwinding, and
// a handler can reach only static storage. A slot is in use while `used`
// is set; its path is written before and cleared after.
struct PendingSlot {
  volatile std::sig_atomic_t used = 0;
  char path[PATH_MAX] = {};
};
constexpr int kSlots = 8;  // the outputs, and the temporaries of a merge in passes
PendingSlot pending[kSlots];

void remove_pending() {
  for (PendingSlot& slot : pending) {
    if (slot.used) ::unlink(slot.path);
  }
}

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Removes the new files, then dies of the signal as it would have, so that
// the caller sees the signal in the exit status.
extern "C" void on_signal(int sig) {
  remove_pending();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void install_cleanup() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(remove_pending);
  for (int sig : kCleanupSignals) {
    struct sigaction old {};
    // A signal the caller chose to ignore stays ignored (nohup).
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
  }
}

int keep_pending(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (pending[i].used) continue;
    std::memcpy(pending[i].path, path.c_str(), path.size() + 1);
    pending[i].used = 1;
    return i;
  }
  return -1;
}

void forget_pending(int slot) {
  if (slot >= 0) pending[slot].used = 0;
}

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

}  // namespace

bool written_in_place(const std::string& destination) {
  struct stat st {};
  return ::stat(destination.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

bool ReplacedFile::create(const std::string& destination, std::string_view program) {
  discard();
  install_cleanup();
  std::string folder;
  std::string base = "stdout";
  mode_t mode = 0;
  if (destination.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    folder = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  } else {
    destination_ = follow_links(destination);
    folder = folder_of(destination_);
    base = base_of(destination_);
    struct stat st {};
    if (::stat(destination_.c_str(), &st) == 0) mode = st.st_mode & 07777;
  }
  if (mode == 0) {
    // The mode a new file gets: 0666 less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  path_ = folder + "/." + base + "." + std::string(program) + ".XXXXXX";
  const int fd = ::mkstemp(path_.data());
  if (fd < 0) {
    errno_ = errno;
    error_ = "cannot create a file in " + printable(folder) + ": " + std::strerror(errno);
    path_.clear();
    return false;
  }
  slot_ = keep_pending(path_);
  const bool moded = ::fchmod(fd, mode) == 0;
  const int mode_error = errno;
  ::close(fd);
  if (!moded) {
    errno_ = mode_error;
    error_ = "cannot set the mode of " + printable(path_) + ": " + std::strerror(mode_error);
    discard();
    return false;
  }
  return true;
}

bool ReplacedFile::commit(bool sync) {
  if (path_.empty()) return false;
  bool ok = true;
  if (sync) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
  }
  ok = ok && ::rename(path_.c_str(), destination_.c_str()) == 0;
  if (!ok) {
    errno_ = errno;
    error_ = printable(destination_) + ": " + std::strerror(errno);
    return false;
  }
  forget_pending(slot_);
  slot_ = -1;
  path_.clear();
  return true;
}

void ReplacedFile::discard() {
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  forget_pending(slot_);
  slot_ = -1;
  path_.clear();
}

}  // namespace twine
