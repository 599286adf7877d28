// The one way the companions replace their outputs: a set of new files,
// each written, closed and checked beside its destination, moved into place
// together as the last step of a run that succeeded.
//
// The moves are made with the signals that end a run held back. Each
// destination that exists is exchanged with its new file, so that its old
// bytes stay whole under the new file's hidden name until every file of the
// set is in place; only then are the old ones removed. A move that fails,
// and a signal that arrived while the moves went on, put every destination
// already moved back as it was: after any failure or caught signal the
// folders hold what they held before the run (the new files are removed,
// and the signal then ends the run). Once the set is in place the signals
// stay held: the run has succeeded, and it only has to exit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/common/commit/replaced_file.h"
#include "tools/common/report/message.h"

namespace twine {

class CommitSet {
 public:
  // Adds a new file, made (ReplacedFile::create) and owned by the caller,
  // who writes and closes it before commit() and keeps it alive until the
  // run ends. `shown` names its destination in messages. Files move in the
  // order added.
  void add(ReplacedFile& file, std::string shown);

  std::size_t size() const { return files_.size(); }

  // Moves every file of the set into place (see above); with `sync` each new
  // file is forced to the disk first, and each folder after the moves, so
  // that after a power cut every destination is its old file or the whole
  // new one. False, with failure() saying why, when the set could not be
  // put in place: then no destination was changed.
  bool commit(bool sync);

  // What went wrong, naming the destination whose move failed.
  const Message& failure() const { return failure_; }

 private:
  struct Member {
    ReplacedFile* file;
    std::string shown;
  };
  bool fail(const Member& m, std::string what, int err, std::size_t moved);
  void move_back(std::size_t moved);

  std::vector<Member> files_;
  Message failure_;
};

}  // namespace twine
