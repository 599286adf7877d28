#include "tools/common/commit/commit_set.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "tools/common/commit/pending_files.h"

namespace twine {
namespace {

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

// Whether one of the signals that end a run came while they were held.
bool ending_signal_pending() {
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  const sigset_t ending = pending_signals();
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(&ending, sig) == 1 && sigismember(&pending, sig) == 1) return true;
  }
  return false;
}

}  // namespace

void CommitSet::add(ReplacedFile& file, std::string shown) {
  files_.push_back({&file, std::move(shown)});
}

bool CommitSet::fail(const Member& m, std::string what, int err, std::size_t moved) {
  failure_ = {m.shown, std::move(what), err != 0 ? std::strerror(err) : std::string(),
              "no file was changed"};
  if (files_.size() > 1) {
    failure_.remedy = "none of the " + std::to_string(files_.size()) + " files was changed";
  }
  move_back(moved);
  return false;
}

void CommitSet::move_back(std::size_t moved) {
  // Last moved, first back: each destination gets its own old bytes.
  for (std::size_t i = moved; i-- > 0;) {
    if (!files_[i].file->move_back()) {
      failure_.remedy = "and " + files_[i].shown + " could not be put back: " +
                        files_[i].file->error();
    }
  }
}

bool CommitSet::commit(bool sync) {
  if (sync) {
    for (const Member& m : files_) {
      if (!m.file->force()) return fail(m, "cannot force its new file to the disk",
                                        m.file->error_number(), 0);
    }
  }
  const sigset_t ending = pending_signals();
  sigset_t before;
  ::sigprocmask(SIG_BLOCK, &ending, &before);
  const auto give_up = [&] {
    // A held signal is delivered now and ends the run, its new files
    // removed; without one the caller reports the failure.
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return false;
  };

  for (std::size_t i = 0; i < files_.size(); ++i) {
    const Member& m = files_[i];
    if (!m.file->move_in()) {
      fail(m, "cannot move its new file into place", m.file->error_number(), i);
      return give_up();
    }
  }
  if (sync) {
    std::vector<std::string> folders;
    for (const Member& m : files_) {
      if (std::find(folders.begin(), folders.end(), m.file->folder()) != folders.end()) continue;
      folders.push_back(m.file->folder());
      if (!sync_folder(folders.back())) {
        fail(m, "cannot force its folder to the disk", errno, files_.size());
        return give_up();
      }
    }
  }
  if (ending_signal_pending()) {
    move_back(files_.size());
    return give_up();
  }
  for (const Member& m : files_) m.file->settle();
  return true;
}

}  // namespace twine
