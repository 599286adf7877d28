#include "tools/common/commit/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/common/text/text_form.h"
#include "tools/common/report/tool_output.h"

namespace twine {
namespace {

// The longest name the folder takes (NAME_MAX on most file systems).
std::size_t longest_name(const std::string& folder) {
  const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<std::size_t>(max) : 255;
}

// FNV-1a: a short, stable mark of a long name.
std::uint32_t name_hash(std::string_view s) {
  std::uint32_t h = 2166136261u;
  for (const char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

// Whether the file open on `fd` is still the one `path` names.
bool still_named(int fd, const std::string& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Removes the leftover at `path` when it is a regular file that no run
// holds; true when it was removed.
bool remove_if_unheld(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  // Locked now, it stays unheld: a run that made it and has not locked it
  // yet finds it gone once it has, and makes another.
  const bool removed = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                       ::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, path) &&
                       ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

}  // namespace

std::string new_file_prefix(const std::string& folder, const std::string& base,
                            std::string_view program, std::string_view kind) {
  std::string tag(program);
  if (!kind.empty()) tag.append("-").append(kind);
  const std::size_t fixed = 3 + tag.size() + kUniqueChars;  // three dots
  const std::size_t room = longest_name(folder);
  if (fixed + base.size() <= room) return "." + base + "." + tag + ".";
  char mark[16];
  std::snprintf(mark, sizeof mark, "~%08x", static_cast<unsigned>(name_hash(base)));
  const std::size_t marked = fixed + std::string_view(mark).size();
  const std::size_t keep = room > marked ? std::min(base.size(), room - marked) : 0;
  return "." + base.substr(0, keep) + mark + "." + tag + ".";
}

void remove_leftovers(const std::string& folder, const std::string& base,
                      std::string_view program) {
  std::vector<std::string> prefixes;
  for (const std::string_view kind : kNewFileKinds) {
    prefixes.push_back(new_file_prefix(folder, base, program, kind));
  }
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    const bool ours = std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& p) {
      return name.size() == p.size() + kUniqueChars && name.starts_with(p);
    });
    if (ours) found.emplace_back(name);
  }
  ::closedir(dir);
  // In the order of their names, whatever order the folder keeps them in.
  std::sort(found.begin(), found.end());
  for (const std::string& name : found) {
    const std::string path = folder + "/" + name;
    if (remove_if_unheld(path)) {
      tool_error(program, printable(path) +
                              ": removed it: a new file that an earlier run did not finish");
    }
  }
}

}  // namespace twine
