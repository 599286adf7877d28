// A file written under a new name beside its destination and moved over it
// only when the run has succeeded: a run that fails, or is killed by a
// signal it can catch, leaves the destination exactly as it was and removes
// the new file. The new file is locked while its run lasts; a later run for
// the same destination removes one that nobody holds (left by a run killed
// by SIGKILL, say).
#pragma once

#include <string>
#include <string_view>

namespace twine {

// Whether a destination is written in place rather than replaced: one that
// exists and is not a regular file (a device, a pipe). Replacing it would
// put a regular file where /dev/null or a pipe was. False for an empty name.
bool written_in_place(const std::string& destination);

class ReplacedFile {
 public:
  ReplacedFile() = default;
  ~ReplacedFile() { discard(); }
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // The folder where the new file for `destination` is made: the folder of
  // the file it names once symbolic links are followed. "" for "".
  static std::string folder_for(const std::string& destination);

  // Creates the new file for `destination`, in the destination's folder, as
  // ".NAME.PROGRAM.XXXXXX" (NAME shortened, with a hash of the whole, where
  // the whole would not fit the folder's longest name); a symbolic link is
  // followed to the file it names, which is the one replaced. Leftovers of
  // that pattern that no run holds are removed first, each reported on
  // standard error. The new file has the permission bits of an existing
  // destination, else 0666 less the umask. False, with error() and
  // error_number() saying why, when it cannot be made; an empty
  // destination makes none (ENOENT).
  bool create(const std::string& destination, std::string_view program);

  // Creates a new file in $TMPDIR (or /tmp) that replaces nothing, for a
  // program that copies it elsewhere at the end; commit() refuses it.
  bool create_scratch(std::string_view program);

  const std::string& path() const { return path_; }
  const std::string& folder() const { return folder_; }
  const std::string& error() const { return error_; }
  // The system's error number of the last failure.
  int error_number() const { return errno_; }

  // Moves the new file, which the caller has written and closed, over the
  // destination: the last step of a run that can fail. With `sync` the new
  // file reaches the disk before the move and the folder after it, so that
  // after a power cut the destination is either the old file or the whole
  // new one. False, with error() saying why, when it could not be moved (the
  // destination is then as it was) or, with `sync`, when the folder could
  // not be forced to the disk after the move.
  bool commit(bool sync);

  // Removes the new file, if any.
  void discard();

  // Gives up the lock on the new file, and the descriptor that holds it: for
  // a program that keeps more new files than it may hold open. A later run
  // of the same program for the same destination may then take the file
  // for a leftover.
  void unlock() { release(); }

 private:
  bool make(const std::string& base, std::string_view program, unsigned mode);
  bool fail(int err, std::string message);
  void release();

  std::string destination_;
  std::string folder_;
  std::string path_;
  std::string error_;
  int errno_ = 0;
  int slot_ = -1;     // where the path is kept for removal at exit or on a signal
  int lock_fd_ = -1;  // read-only, holding the lock; writes nothing
};

}  // namespace twine
