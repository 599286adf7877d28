// A file written under a new name beside its destination and moved over it
// only when the run has succeeded (through a CommitSet): a run that fails,
// or is killed by a signal it can catch, leaves the destination exactly as
// it was and removes the new file. The new file is locked while its run lasts; a later run for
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
  // ".NAME.PROGRAM.XXXXXX", or ".NAME.PROGRAM-KIND.XXXXXX" for a file of
  // another use (the temporary files of a merge in passes); NAME is
  // shortened, with a hash of the whole, where the whole would not fit the
  // folder's longest name. A symbolic link is followed to the file it
  // names, which is the one replaced. Leftovers of every kind the program
  // makes for that destination that no run holds are removed first, each
  // reported on standard error. The new file has the permission bits of an
  // existing destination, else 0666 less the umask. False, with error() and
  // error_number() saying why, when it cannot be made; an empty destination
  // makes none (ENOENT).
  bool create(const std::string& destination, std::string_view program,
              std::string_view kind = {});

  // Creates a new file in $TMPDIR (or /tmp) that replaces nothing, for a
  // program that copies it elsewhere at the end, or a temporary file; a
  // commit refuses it.
  bool create_scratch(std::string_view program, std::string_view kind = {});

  const std::string& path() const { return path_; }
  const std::string& folder() const { return folder_; }
  const std::string& destination() const { return destination_; }
  const std::string& error() const { return error_; }
  // The system's error number of the last failure.
  int error_number() const { return errno_; }

  // Removes the new file, if any, unless it was moved into place.
  void discard();

  // Gives up the lock on the new file, and the descriptor that holds it: for
  // a program that keeps more new files than it may hold open. A later run
  // of the same program for the same destination may then take the file
  // for a leftover.
  void unlock() { release(); }

  // The steps by which a CommitSet (commit_set.h), the one way the
  // companions replace their outputs, moves the file the caller has
  // written and closed into place. Each returns false, with error() and
  // error_number() saying why, when it failed and changed nothing.
  //
  // Forces the new file to the disk.
  bool force();
  // Puts the new file in the destination's place. The old bytes of an
  // existing destination are kept, by an exchange of the two names, at the
  // new file's hidden name until settle() or move_back().
  bool move_in();
  // Puts the destination back as it was before move_in(); the new file is
  // at its hidden name again, to be discarded.
  bool move_back();
  // Removes the old bytes kept aside: the new file is the destination.
  void settle();

 private:
  bool make(const std::string& base, std::string_view program, std::string_view kind,
            unsigned mode);
  bool fail(int err, std::string message);
  void release();

  std::string destination_;
  std::string folder_;
  std::string path_;
  std::string error_;
  int errno_ = 0;
  int slot_ = -1;     // where the path is kept for removal at exit or on a signal
  int lock_fd_ = -1;  // read-only, holding the lock; writes nothing
  bool moved_ = false;     // move_in() put the new file in place
  std::string old_path_;   // then: where the old bytes are, empty when there were none
};

}  // namespace twine
