/*
 * Keeps one scratch folder and one target name for the whole process; make_scratch sets both, and
 * must run before scratch or scratch_path gives a usable path.
 */
#include "fuzz_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace twine::fuzz {
namespace {

struct Scratch {
  std::string dir;
  std::string target = "fuzz";
};

Scratch& state() {
  static Scratch s;
  return s;
}

void remove_scratch() {
  // With an error code, a failed removal does not throw during exit.
  std::error_code ec;
  std::filesystem::remove_all(state().dir, ec);
}

}  // namespace

std::string temp_folder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

void make_scratch(const char* target, const std::string& parent) {
  state().target = target;
  std::string dir = parent + "/twine-" + target + "-XXXXXX";
  // mkdtemp overwrites the six X's in place, so `dir` then holds the real name.
  if (::mkdtemp(dir.data()) == nullptr) fail("mkdtemp failed");
  state().dir = dir;
  // Registered after state() was first used, so it runs before that string is destroyed; abort in
  // fail skips it.
  std::atexit(remove_scratch);
}

const std::string& scratch() { return state().dir; }

std::string scratch_path(const std::string& name) { return state().dir + "/" + name; }

void fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", state().target.c_str(), what.c_str());
  std::abort();
}

void write_whole_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot write " + path);
  std::size_t done = 0;
  // write may take fewer bytes than asked; size 0 leaves an empty file.
  while (done < size) {
    const ssize_t put = ::write(fd, data + done, size - done);
    if (put <= 0) fail("cannot write " + path);
    done += static_cast<std::size_t>(put);
  }
  ::close(fd);
}

}  // namespace twine::fuzz
