// A file written under a new name beside its destination and moved over it
// only when the run has succeeded: a run that fails, or is stopped by
// SIGINT, SIGTERM or SIGHUP, leaves the destination exactly as it was and
// removes the new file.
#pragma once

#include <string>
#include <string_view>

namespace twine {

// Whether a destination is written in place rather than replaced: one that
// exists and is not a regular file (a device, a pipe). Replacing it would
// put a regular file where /dev/null or a pipe was.
bool written_in_place(const std::string& destination);

class ReplacedFile {
 public:
  ReplacedFile() = default;
  ~ReplacedFile() { discard(); }
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Creates the new file for `destination`, in the destination's folder, as
  // ".NAME.PROGRAM.XXXXXX"; a symbolic link is followed to the file it
  // names, which is the one replaced. The new file has the permission bits
  // of an existing destination, else 0666 less the umask. An empty
  // destination puts the new file in $TMPDIR (or /tmp), for a program that
  // copies it elsewhere. False, with error() saying why, when it cannot be
  // made.
  bool create(const std::string& destination, std::string_view program);

  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  // The system's error number of the last failure.
  int error_number() const { return errno_; }

  // Moves the new file, which the caller has written and closed, over the
  // destination. With `sync` its data reach the disk first, so that after
  // a crash the destination is either the old file or the whole new one.
  // False, with error() saying why, when it could not be moved.
  bool commit(bool sync);

  // Removes the new file, if any.
  void discard();

 private:
  std::string destination_;
  std::string path_;
  std::string error_;
  int errno_ = 0;
  int slot_ = -1;  // where the path is kept for removal at exit or on a signal
};

}  // namespace twine
