// A preloaded library for the end-to-end tests that makes one system call
// fail on one file, so that faults a disk or a network file system gives
// only rarely can be shown on demand. Configured by the environment:
//
//   TWINE_FAULT_CALL   the calls that fail, separated by commas: any of
//                      read, readv, pread, preadv, write, writev, close,
//                      ftruncate, fsync and rename (rename and renameat2)
//   TWINE_FAULT_PATH   the call fails only on a descriptor whose path
//                      (/proc/self/fd/N) ends with this text, or, when the
//                      text holds a star, matches it as a shell pattern; a
//                      rename, on the name it renames to
//   TWINE_FAULT_ERRNO  the error number the failing call gives (default EIO)
//   TWINE_FAULT_AFTER  matching calls let through before the first failure
//                      (default 0); every matching call after them fails
//   TWINE_FAULT_SIGNAL a signal number: a matching call, instead of
//                      failing, sends the process that signal and then
//                      goes on as asked (a signal that comes in the middle
//                      of a step)
//
// A failing close still releases the descriptor, as Linux's close does; the
// other calls fail without doing anything. Calls on other descriptors, and
// all calls when TWINE_FAULT_CALL is unset, go straight through.
#include <dlfcn.h>
#include <fnmatch.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Fault {
  const char* call = nullptr;
  const char* suffix = "";
  int error = EIO;
  long after = 0;
  long seen = 0;
};

Fault& fault() {
  static Fault f = [] {
    Fault c;
    c.call = std::getenv("TWINE_FAULT_CALL");
    if (const char* s = std::getenv("TWINE_FAULT_PATH")) c.suffix = s;
    if (const char* s = std::getenv("TWINE_FAULT_ERRNO")) c.error = std::atoi(s);
    if (const char* s = std::getenv("TWINE_FAULT_AFTER")) c.after = std::atol(s);
    return c;
  }();
  return f;
}

bool name_matches(const char* path, const char* suffix) {
  // A pattern with a star is matched against the whole path (a file whose
  // name is only partly known, such as a new file's).
  if (std::strchr(suffix, '*') != nullptr) return ::fnmatch(suffix, path, 0) == 0;
  const std::size_t n = std::strlen(path);
  const std::size_t len = std::strlen(suffix);
  return n >= len && std::strcmp(path + n - len, suffix) == 0;
}

bool path_matches(int fd, const char* suffix) {
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n < 0) return false;
  path[n] = '\0';
  return name_matches(path, suffix);
}

// Whether `call` is one of the comma-separated names in `list`.
bool named(const char* list, const char* call) {
  const std::size_t len = std::strlen(call);
  for (const char* at = list; (at = std::strstr(at, call)) != nullptr; at += len) {
    const bool starts = at == list || at[-1] == ',';
    const bool ends = at[len] == '\0' || at[len] == ',';
    if (starts && ends) return true;
  }
  return false;
}

// Whether this call of `call`, on a file `matches` tells, is one that
// fails; one that sends a signal instead sends it and goes through. Keeps
// errno as it was for the calls that go through.
template <class Match>
bool fails_on(const char* call, Match matches) {
  Fault& f = fault();
  if (f.call == nullptr || !named(f.call, call)) return false;
  const int saved = errno;
  const bool match = matches(f.suffix);
  errno = saved;
  if (!match || f.seen++ < f.after) return false;
  if (const char* sig = std::getenv("TWINE_FAULT_SIGNAL")) {
    ::kill(::getpid(), std::atoi(sig));
    errno = saved;
    return false;
  }
  return true;
}

bool fails(const char* call, int fd) {
  return fails_on(call, [fd](const char* suffix) { return path_matches(fd, suffix); });
}

template <class Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

// Calls the real `name`, unless this call is one that fails: then -1 with
// the configured error, and nothing done.
template <class R, class... Args>
R call_or_fail(const char* name, R (*real)(int, Args...), int fd, Args... args) {
  if (fails(name, fd)) {
    errno = fault().error;
    return -1;
  }
  return real(fd, args...);
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buf, size_t count) {
  static auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  return call_or_fail("read", real, fd, buf, count);
}

ssize_t readv(int fd, const struct iovec* iov, int count) {
  static auto real = next<ssize_t (*)(int, const struct iovec*, int)>("readv");
  return call_or_fail("readv", real, fd, iov, count);
}

ssize_t pread(int fd, void* buf, size_t count, off_t at) {
  static auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  return call_or_fail("pread", real, fd, buf, count, at);
}

ssize_t preadv(int fd, const struct iovec* iov, int count, off_t at) {
  static auto real = next<ssize_t (*)(int, const struct iovec*, int, off_t)>("preadv");
  return call_or_fail("preadv", real, fd, iov, count, at);
}

ssize_t write(int fd, const void* buf, size_t count) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  return call_or_fail("write", real, fd, buf, count);
}

ssize_t writev(int fd, const struct iovec* iov, int count) {
  static auto real = next<ssize_t (*)(int, const struct iovec*, int)>("writev");
  return call_or_fail("writev", real, fd, iov, count);
}

int ftruncate(int fd, off_t length) {
  static auto real = next<int (*)(int, off_t)>("ftruncate");
  return call_or_fail("ftruncate", real, fd, length);
}

int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  return call_or_fail("fsync", real, fd);
}

// A failing close still releases the descriptor, as Linux's does.
int close(int fd) {
  static auto real = next<int (*)(int)>("close");
  const bool failing = fails("close", fd);
  const int result = real(fd);
  if (!failing) return result;
  errno = fault().error;
  return -1;
}

int rename(const char* from, const char* to) {
  static auto real = next<int (*)(const char*, const char*)>("rename");
  if (fails_on("rename", [to](const char* suffix) { return name_matches(to, suffix); })) {
    errno = fault().error;
    return -1;
  }
  return real(from, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  static auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (fails_on("rename", [to](const char* suffix) { return name_matches(to, suffix); })) {
    errno = fault().error;
    return -1;
  }
  return real(from_dir, from, to_dir, to, flags);
}

}  // extern "C"
