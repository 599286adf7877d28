// The files of a twine-split run: one per distinct value of the key, each
// written under a hidden new name in the output folder and moved over its
// own name only when the whole run has succeeded. At most a bounded number
// are open at a time; the one used longest ago is closed to make room, and
// opened again to append when its value comes back.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/common/commit/replaced_file.h"
#include "tools/common/report/message.h"
#include "tools/split/split_args.h"

namespace twine {

// A file's identity, to tell whether two names are one file.
struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

struct SplitFile {
  std::size_t index = 0;    // its place among the run's files, in the order made
  std::int32_t word = 0;    // the key's value
  std::string value;        // its text
  std::string path;         // DIR/NAME: the file replaced at success
  ReplacedFile file;        // the new file, under a hidden name in DIR
  std::int32_t pairs = 0;   // pairs written to it
  int slot = -1;            // the open slot holding it, -1 when closed
  bool opened = false;      // opened before: the next open appends
  std::uint64_t used = 0;   // when a pair last went to it
};

class SplitOutputs {
 public:
  // Sets up for the run's arguments, with at most `max_open` files open at
  // once and the files' identities that no output may have (the inputs, the
  // listing). False, with `failure` saying why, when the folder is unusable.
  bool start(const SplitArgs& a, std::size_t max_open, std::vector<FileId> refused,
             Failure& failure);

  // The file of a value: the one already made, or a new one once its name
  // has passed every check (a plain name, no other value's, not a file the
  // run reads). nullptr, with `failure` naming the value and the file, when
  // no file may be made for it.
  SplitFile* file_for(std::int32_t word, Failure& failure);

  // Writes the pair in buf (len words, in-memory form) to the file, opening
  // it as needed. False, with `failure` saying why, when that failed.
  bool write(SplitFile& f, std::int32_t* buf, std::int32_t len, Failure& failure);

  // Closes every file, each close checked. False, with `failure` saying
  // why, when one could not be closed.
  bool close(Failure& failure);

  // Moves every new file over its name, all together (see CommitSet): false,
  // with `failure` saying why, when they could not be, and then no file was
  // changed.
  bool commit(Failure& failure);

  // Removes every new file not yet moved into place.
  void discard();

  const std::deque<SplitFile>& files() const { return files_; }

 private:
  bool open_slot(SplitFile& f, Failure& failure);
  bool close_slot(int slot, Failure& failure);
  bool make_new_file(SplitFile& f, Failure& failure);
  int free_slot(Failure& failure);
  Failure refusal(const SplitFile& f, const std::string& file_name) const;
  std::string shown(const SplitFile& f) const;

  const SplitArgs* args_ = nullptr;
  std::vector<FileId> refused_;
  std::vector<std::int32_t> units_;  // the unit of each slot
  std::vector<int> owner_;           // the file each slot holds, -1: none
  std::vector<bool> gathering_;      // the slot's unit has its block
  bool big_endian_ = false;          // the files' byte order: unit 3's
  std::size_t max_open_ = 0;
  std::size_t open_ = 0;
  std::uint64_t clock_ = 0;
  std::deque<SplitFile> files_;
  std::unordered_map<std::int32_t, std::size_t> by_word_;
  std::unordered_map<std::string, std::size_t> by_name_;
  SplitFile* last_ = nullptr;  // the file of the last pair: most pairs go to it again
};

}  // namespace twine
