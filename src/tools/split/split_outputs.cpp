#include "tools/split/split_outputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "records/writer.h"
#include "tools/common/text/text_form.h"
#include "unitio/endian_setting.h"
#include "unitio/gather.h"
#include "tools/common/commit/commit_set.h"
#include "tools/common/compress/stream_filters.h"
#include "tools/common/report/exit_status.h"
#include "unitio/units.h"

namespace twine {
namespace {

constexpr std::string_view kProgram = "twine-split";

// For ZANT_ENDIAN the files are unit 3, the output unit of the other
// commands; the slots that write them are the units from 100 on.
constexpr std::int32_t kOutputUnit = 3;
constexpr std::int32_t kFirstSlotUnit = 100;

// Each open file gathers its small pairs in a block of this size: one write
// call for many small pairs, while a few dozen open files cost a few MiB.
constexpr std::size_t kSlotBlock = std::size_t{64} << 10;

// Whether ZANT_ENDIAN writes unit 3 big-endian: every slot writes in that
// order, whatever the setting says for the slot's own number.
bool outputs_big_endian() {
  EndianSetting setting;
  const char* value = std::getenv("ZANT_ENDIAN");
  // The process start has already refused a malformed value.
  parse_endian_setting(value != nullptr ? value : "", setting);
  return stores_big_endian(setting, kOutputUnit);
}

std::string quoted(std::string_view text) { return "\"" + printable(text) + "\""; }

}  // namespace

bool SplitOutputs::start(const SplitArgs& a, std::size_t max_open, std::vector<FileId> refused,
                         Failure& failure) {
  args_ = &a;
  refused_ = std::move(refused);
  max_open_ = std::max<std::size_t>(max_open, 1);
  big_endian_ = outputs_big_endian();
  units_.clear();
  for (std::size_t s = 0; s < max_open_; ++s) {
    units_.push_back(kFirstSlotUnit + static_cast<std::int32_t>(s));
  }
  owner_.assign(max_open_, -1);
  gathering_.assign(max_open_, false);
  const std::string folder = printable(a.dir) + " (the folder of the files)";
  struct stat st {};
  if (::stat(a.dir.c_str(), &st) != 0) {
    const int err = errno;
    failure = file_failure(folder, {open_error_number(err), err, false, {},
                                    "make the folder first, or name another with -d"});
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    failure = file_failure(folder, {kErrOpen, 0, true, "it is not a folder",
                                    "name a folder with -d"});
    return false;
  }
  return true;
}

std::string SplitOutputs::shown(const SplitFile& f) const {
  return printable(f.path) + " (the file of " + std::string(split_key_text(args_->key)) + " " +
         quoted(f.value) + ")";
}

Failure SplitOutputs::refusal(const SplitFile& f, const std::string& file_name) const {
  const std::string remedy =
      "leave the value out with --name or --kind, or choose another --pattern";
  const auto refuse = [&](Outcome error, std::string why, std::string what_to_do) {
    return file_failure(shown(f), {error, 0, true, std::move(why), std::move(what_to_do)});
  };
  const std::string unsafe = unsafe_split_name(f.value, file_name);
  if (!unsafe.empty()) return refuse(kErrName, unsafe, remedy);
  if (const auto other = by_name_.find(file_name); other != by_name_.end()) {
    return refuse(kErrName,
                  "so would " + std::string(split_key_text(args_->key)) + " " +
                      quoted(files_[other->second].value),
                  "give --pattern a {} for the value");
  }
  struct stat st {};
  if (::stat(f.path.c_str(), &st) != 0) return {};
  if (std::find(refused_.begin(), refused_.end(), FileId{st.st_dev, st.st_ino}) !=
      refused_.end()) {
    return refuse(kErrInUse, "it is a file the run reads or lists to", remedy);
  }
  if (!S_ISREG(st.st_mode)) return refuse(kErrOpen, "it exists and is not a regular file", remedy);
  if (::faccessat(AT_FDCWD, f.path.c_str(), W_OK, AT_EACCESS) != 0) {
    return refuse(kErrReadOnly, "it exists and may not be written (it is read-only)", remedy);
  }
  return {};
}

SplitFile* SplitOutputs::file_for(std::int32_t word, Failure& failure) {
  if (last_ != nullptr && last_->word == word) return last_;
  if (const auto at = by_word_.find(word); at != by_word_.end()) {
    last_ = &files_[at->second];
    return last_;
  }
  SplitFile& f = files_.emplace_back();
  f.index = files_.size() - 1;
  f.word = word;
  f.value = split_value_text(args_->key, word);
  const std::string file_name = split_file_name(args_->pattern, f.value);
  const std::string& dir = args_->dir;
  f.path = dir.back() == '/' ? dir + file_name : dir + "/" + file_name;
  if (Failure why = refusal(f, file_name); why.status != 0) {
    failure = std::move(why);
    files_.pop_back();
    return nullptr;
  }
  if (!make_new_file(f, failure)) {
    files_.pop_back();
    return nullptr;
  }
  by_word_.emplace(word, files_.size() - 1);
  by_name_.emplace(file_name, files_.size() - 1);
  last_ = &f;
  return last_;
}

bool SplitOutputs::make_new_file(SplitFile& f, Failure& failure) {
  while (!f.file.create(f.path, kProgram)) {
    // Out of descriptors: one file fewer is kept open from now on.
    const int err = f.file.error_number();
    if (err != EMFILE || open_ == 0) {
      failure = file_failure(shown(f), {open_error_number(err), err, true,
                                        "its new file cannot be made in the folder " +
                                            printable(args_->dir) + " (" + std::strerror(err) + ")",
                                        {}});
      return false;
    }
    max_open_ = open_ - 1 > 0 ? open_ - 1 : 1;
    if (free_slot(failure) < 0) return false;
  }
  // A value's file is closed and opened again as others take its place: a
  // lock held on each would keep a descriptor open for every value.
  f.file.unlock();
  return true;
}

int SplitOutputs::free_slot(Failure& failure) {
  // A free slot while fewer than max_open_ files are open.
  if (open_ < max_open_) {
    for (std::size_t s = 0; s < owner_.size(); ++s) {
      if (owner_[s] < 0) return static_cast<int>(s);
    }
  }
  // Else the file used longest ago is closed.
  int oldest = -1;
  for (std::size_t s = 0; s < owner_.size(); ++s) {
    if (owner_[s] < 0) continue;
    if (oldest < 0 || files_[static_cast<std::size_t>(owner_[s])].used <
                          files_[static_cast<std::size_t>(owner_[static_cast<std::size_t>(oldest)])].used) {
      oldest = static_cast<int>(s);
    }
  }
  if (oldest < 0) {
    failure = {{"", "no file can be opened", "Too many open files", "raise the limit (ulimit -n)"},
               file_error_status(kErrTooManyFiles)};
    return -1;
  }
  return close_slot(oldest, failure) ? oldest : -1;
}

bool SplitOutputs::close_slot(int slot, Failure& failure) {
  const auto s = static_cast<std::size_t>(slot);
  SplitFile& f = files_[static_cast<std::size_t>(owner_[s])];
  owner_[s] = -1;
  f.slot = -1;
  --open_;
  // The close hands the gathered pairs to the system and is checked: some
  // file systems report a failed write only then.
  if (const Outcome err = unit_close(units_[s], take_errors); err != kDone) {
    failure = file_failure(shown(f), {err, unit_last_errno(units_[s]), true, {}, {}});
    return false;
  }
  return true;
}

bool SplitOutputs::open_slot(SplitFile& f, Failure& failure) {
  while (true) {
    const int slot = free_slot(failure);
    if (slot < 0) return false;
    const auto s = static_cast<std::size_t>(slot);
    const std::int32_t unit = units_[s];
    const Outcome err = unit_open(unit, f.file.path(), UnitForm::unformatted,
                                  UnitStatus::must_exist,
                                  f.opened ? UnitPosition::at_end : UnitPosition::at_start,
                                  take_errors);
    if (err == kDone) {
      unit_show_as(unit, shown(f));
      // A file opened again to append to starts a frame of its own, which
      // a reader takes after the frames before it.
      const CompressSpec choice = args_->compress.for_file(f.path);
      if (choice.method != Compression::none &&
          !write_compressed(unit, choice, args_->compress.worker_threads())) {
        failure = {{shown(f), "cannot write it compressed",
                    "the " + std::string(compression_name(choice.method)) +
                        " library could make no compressor",
                    "allow the run more memory, or give --compress none"},
                   kExitNoMemory};
        return false;
      }
      unit_set_big_endian(unit, big_endian_);
      // The block stays with the unit from one file to the next.
      if (!gathering_[s]) unit_gather(unit, kSlotBlock);
      gathering_[s] = true;
      owner_[s] = static_cast<int>(f.index);
      f.slot = slot;
      f.opened = true;
      ++open_;
      return true;
    }
    // Out of descriptors with files open: keep fewer open from now on.
    if (err != kErrTooManyFiles || open_ == 0) {
      failure = file_failure(shown(f), {err, unit_last_errno(unit), true, {}, {}});
      return false;
    }
    max_open_ = open_;
  }
}

bool SplitOutputs::write(SplitFile& f, std::int32_t* buf, std::int32_t len, Failure& failure) {
  if (f.slot < 0 && !open_slot(f, failure)) return false;
  f.used = ++clock_;
  const std::int32_t unit = units_[static_cast<std::size_t>(f.slot)];
  std::int32_t k = 0;
  fbufout_gathered(unit, buf, len, k);
  if (k == kWriteFailed) {
    failure = file_failure(shown(f), {unit_last_error(unit), unit_last_errno(unit), true, {}, {}});
    return false;
  }
  ++f.pairs;
  return true;
}

bool SplitOutputs::close(Failure& failure) {
  for (std::size_t s = 0; s < owner_.size(); ++s) {
    if (owner_[s] >= 0 && !close_slot(static_cast<int>(s), failure)) return false;
  }
  return true;
}

bool SplitOutputs::commit(Failure& failure) {
  CommitSet set;
  for (SplitFile& f : files_) set.add(f.file, shown(f));
  if (set.commit(false)) return true;
  failure = {set.failure(), file_error_status(kErrWrite)};
  return false;
}

void SplitOutputs::discard() {
  for (std::size_t s = 0; s < owner_.size(); ++s) {
    if (owner_[s] < 0) continue;
    unit_close(units_[s], take_errors);
    files_[static_cast<std::size_t>(owner_[s])].slot = -1;
    owner_[s] = -1;
  }
  open_ = 0;
  for (SplitFile& f : files_) f.file.discard();
}

}  // namespace twine
