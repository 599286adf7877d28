#include "unitio/units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "unitio/file_identity.h"
#include "unitio/name_at.h"
#include "unitio/unit_table.h"

namespace twine {
namespace {

// The current folder with a slash after it while a UnitsFolderKept lives
// (empty when it could not be had); null otherwise.
const std::string* kept_folder = nullptr;

// The current folder with a slash after it; false when it cannot be had.
bool current_folder(std::string& folder) {
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return false;
  folder = cwd;
  if (folder.empty() || folder.back() != '/') folder += '/';
  return true;
}

// The full path of a file name, for diagnostics: relative names get the
// current directory in front.
std::string full_path(std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  std::string path;
  if (kept_folder != nullptr) {
    if (kept_folder->empty()) return std::string(name);
    path.reserve(kept_folder->size() + name.size());
    path = *kept_folder;
  } else if (!current_folder(path)) {
    return std::string(name);
  }
  path.append(name);
  return path;
}

// How a companion's reports name a standard stream.
std::string standard_stream_name(int fd) {
  switch (fd) {
    case 0: return "standard input";
    case 1: return "standard output";
    case 2: return "standard error";
    default: return "descriptor " + std::to_string(fd);
  }
}

// Diagnostic path of a standard stream: the terminal's name, else the
// process's /proc entry for the descriptor.
std::string standard_path(int fd) {
  if (::isatty(fd)) {
    if (const char* tty = ::ttyname(fd)) return tty;
  }
  return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
}

// The error number of a failed open. EPERM (an immutable file, a sealed
// one) is not a permission refusal of the file's mode bits and counts as an
// ordinary open failure.
Outcome open_error(int err) {
  switch (err) {
    case ENOENT: return kErrNotFound;
    case EACCES: case EROFS: return kErrPermission;
    case EEXIST: return kErrExists;
    case ENXIO: return kErrNoDevice;
    case ENOTDIR: case ENAMETOOLONG: return kErrName;
    case EMFILE: return kErrTooManyFiles;
    default: return kErrOpen;
  }
}

// The default file name of a unit: the value of ZANT<n>, else zant.<n>.
std::string default_name(std::int32_t unit) {
  char var[32];
  std::snprintf(var, sizeof var, "ZANT%d", static_cast<int>(unit));
  if (const char* value = std::getenv(var)) return std::string(unit_trim_blanks(value));
  std::snprintf(var, sizeof var, "zant.%d", static_cast<int>(unit));
  return var;
}

// Opens the file of an entry whose path and mode are settled. `flags` is
// the access mode to try first. A file that may be read but not written is
// opened read-only; when even that fails, the refusal of the first attempt
// is what is reported (the retry does not create, so a missing file would
// otherwise hide the real reason).
Outcome open_descriptor(UnitEntry& e, const std::string& name, int flags, bool create,
                        bool append = false, NameAt at = {AT_FDCWD, nullptr}) {
  if (at.rest == nullptr) at.rest = name.c_str();
  const int mode_flags = O_CLOEXEC | O_NOCTTY | (append ? O_APPEND : 0);
  int fd = ::openat(at.dir, at.rest, flags | mode_flags | (create ? O_CREAT : 0), 0666);
  if (fd < 0 && errno == EMFILE && at.dir != AT_FDCWD && names_at_forget()) {
    // The kept folder took the last descriptor this file would have had.
    at = {AT_FDCWD, name.c_str()};
    fd = ::open(name.c_str(), flags | mode_flags | (create ? O_CREAT : 0), 0666);
  }
  if (fd < 0) {
    const int refusal = errno;
    if (flags != O_RDWR || (refusal != EACCES && refusal != EPERM && refusal != EROFS)) {
      return open_error(refusal);
    }
    fd = ::openat(at.dir, at.rest, O_RDONLY | mode_flags);
    if (fd < 0) return open_error(refusal);
    e.read_only = true;
  }
  e.fd = fd;
  return kDone;
}

// Connects an entry to a named file. Does not handle errors: returns kDone
// or an error number, with `cause` set to Cause::other when the name names
// no file (empty, or a file that must exist and cannot be found), else to
// Cause::open.
Outcome connect(UnitEntry& e, std::string_view raw_name, UnitForm form, UnitStatus status,
                UnitPosition position, Cause& cause) {
  const std::string name(unit_trim_blanks(raw_name));
  std::string path = full_path(name);
  cause = Cause::other;
  e.report_note.clear();
  e.report_remedy.clear();
  e.conflict_with = -1;
  if (name.empty()) {
    // Names no file: the old connection goes as for any other file.
    unit_disconnect(e);
    e.path = path;
    e.shown = name;
    errno = 0;  // no system call said anything of it
    return kErrName;
  }

  struct stat st {};
  const NameAt at = name_at(name);
  const bool exists = ::fstatat(at.dir, at.rest, &st, 0) == 0;
  const int stat_error = errno;  // closing the old connection may change errno
  if (exists && e.connected && e.has_identity && st.st_dev == e.dev && st.st_ino == e.ino) {
    return kDone;  // already connected to this file: keep connection and position
  }
  unit_disconnect(e);
  e.path = std::move(path);
  e.shown = name;
  e.form = form;
  unit_reset_order(e);
  if (!exists && status == UnitStatus::must_exist) {
    // The content is not at fault, but the system said why the name names
    // no file (no such file, a path through a file): a report can say so.
    errno = stat_error;
    return open_error(stat_error);
  }
  cause = Cause::open;
  // An append open stays appending: lines written later land at the end
  // even when another writer of the file has added to it meanwhile.
  const bool appends = position == UnitPosition::at_end;
  if (exists && identity_conflicts(e.number, e.role, form, appends, st)) return kErrInUse;

  if (exists && S_ISFIFO(st.st_mode)) {
    // A pipe opened for both directions never sees end of file: it is
    // opened on the first transfer, for that transfer's direction.
    set_identity(e, st);
    e.connected = true;
    e.deferred = true;
    return kDone;
  }

  // A regular file the run only reads is opened for reading only: the
  // system then does less at the open and at the close. (Anything else is
  // refused or taken as before: a folder, say, cannot be opened to write.)
  const bool reads = e.role == UnitRole::reads && exists && S_ISREG(st.st_mode);
  if (Outcome err = open_descriptor(e, name, reads ? O_RDONLY : O_RDWR,
                                    status == UnitStatus::create_if_missing, appends, at);
      err != kDone) {
    return err;
  }
  if (reads) e.read_only = true;
  struct stat opened {};
  if (::fstat(e.fd, &opened) != 0) {
    ::close(e.fd);
    e.fd = -1;
    return kErrOpen;
  }
  // A file created just now cannot be anyone else's, but a name that raced
  // to another file is checked again on what was really opened.
  if (identity_conflicts(e.number, e.role, form, appends, opened)) {
    ::close(e.fd);
    e.fd = -1;
    return kErrInUse;
  }
  set_identity(e, opened);
  e.opened_size = e.regular ? opened.st_size : -1;
  e.connected = true;
  e.appends = appends;
  if (appends) {
    const off_t end = ::lseek(e.fd, 0, SEEK_END);
    e.position = end > 0 ? end : 0;
    e.touched = true;
  } else {
    e.truncate_on_write = e.regular && opened.st_size > 0;
  }
  return kDone;
}

}  // namespace

std::string_view unit_trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Closes the unit's file (never a standard stream). Returns false when the
// close of a file written through the unit failed: some file systems report
// a write error only then.
bool unit_disconnect(UnitEntry& e) {
  // Records still gathered go out first; losing them is a failed write. An
  // encoded file's stream ends with them.
  bool closed = unit_settle_gathered(e) == kDone;
  if (!closed) e.last_errno = errno;
  if (e.write_filter != nullptr) {
    if (closed && !e.write_filter->finish(e.fd)) {
      e.last_errno = errno;
      closed = false;
    }
    e.write_filter.reset();
  }
  // Its worker, if any, reads the descriptor until it is stopped here.
  unit_drop_read_filter(e);
  if (e.connected && !e.standard && e.fd >= 0 && ::close(e.fd) != 0 && e.written) {
    e.last_errno = errno;
    closed = false;
  }
  e.connected = false;
  e.written = false;
  e.standard = false;
  e.appends = false;
  e.deferred = false;
  e.fd = -1;
  e.read_only = false;
  e.regular = false;
  e.opened_size = -1;
  forget_identity(e);
  e.position = 0;
  e.truncate_on_write = false;
  e.touched = false;
  e.has_first_length = false;
  e.rpos = e.rlen = 0;
  e.read_at = -1;
  e.ended_at_size = false;
  return closed;
}

void unit_connect_standard(UnitEntry& e, int fd) {
  e.connected = true;
  e.standard = true;
  e.fd = fd;
  e.path = standard_path(fd);
  e.shown = standard_stream_name(fd);
  e.form = UnitForm::formatted;
  const int flags = ::fcntl(fd, F_GETFL);
  e.appends = flags >= 0 && (flags & O_APPEND) != 0;
  struct stat st {};
  if (::fstat(fd, &st) == 0) set_identity(e, st);
}

Outcome unit_open(std::int32_t unit, std::string_view name, UnitForm form, UnitStatus status,
                  UnitPosition position, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  Cause cause = Cause::other;
  const Outcome err = connect(e, name, form, status, position, cause);
  return err == kDone ? kDone : unit_fail(e, err, handling, cause);
}

Outcome unit_attach(std::int32_t unit, int fd, UnitForm form, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  unit_disconnect(e);
  e.report_note.clear();
  e.report_remedy.clear();
  e.conflict_with = -1;
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  e.path = standard_path(fd);
  e.shown = standard_stream_name(fd);
  const int flags = ::fcntl(fd, F_GETFL);
  const bool appends = flags >= 0 && (flags & O_APPEND) != 0;
  if (known && identity_conflicts(unit, e.role, form, appends, st, fd)) {
    return unit_fail(e, kErrInUse, handling);
  }
  unit_connect_standard(e, fd);
  e.form = form;
  unit_reset_order(e);
  return kDone;
}

Outcome open_error_number(int err) { return open_error(err); }

std::string unit_full_path(std::string_view name) { return full_path(unit_trim_blanks(name)); }

UnitsFolderKept::UnitsFolderKept() {
  static std::string folder;
  if (!current_folder(folder)) folder.clear();
  kept_folder = &folder;
  names_at_keep(true);
}

UnitsFolderKept::~UnitsFolderKept() {
  kept_folder = nullptr;
  names_at_keep(false);
}

void unit_set_report_note(std::int32_t unit, std::string_view note, std::string_view remedy) {
  UnitEntry& e = unit_entry(unit);
  e.report_note = note;
  e.report_remedy = remedy;
}

const std::string& unit_report_note(std::int32_t unit) { return unit_entry(unit).report_note; }

std::int32_t unit_conflicting_unit(std::int32_t unit) { return unit_entry(unit).conflict_with; }

void unit_name_for_reports(std::int32_t unit, std::string_view name) {
  UnitEntry& e = unit_entry(unit);
  e.path = full_path(unit_trim_blanks(name));
  e.shown = unit_trim_blanks(name);
}

void unit_show_as(std::int32_t unit, std::string_view shown) {
  unit_entry(unit).shown_as = shown;
}

std::string unit_shown(std::int32_t unit) { return unit_shown_name(unit_entry(unit)); }

void unit_refuse(std::int32_t unit, std::string_view name, Outcome error) {
  unit_name_for_reports(unit, name);
  unit_fatal(unit, error);
}

Outcome unit_make_ready(UnitEntry& e, UnitForm form, bool for_write, Handling handling) {
  if (!e.connected) {
    Cause cause = Cause::other;
    const Outcome err =
        connect(e, default_name(e.number), form,
                for_write ? UnitStatus::create_if_missing : UnitStatus::must_exist,
                UnitPosition::at_start, cause);
    if (err != kDone) return unit_fail(e, err, handling, cause);
  }
  if (e.deferred) {
    // The pipe exists and was connected: an open refused now (no
    // permission, the open-file limit) is the open's error, not damage.
    const std::string name = e.path;
    if (Outcome err = open_descriptor(e, name, for_write ? O_WRONLY : O_RDONLY, false);
        err != kDone) {
      return unit_fail(e, err, handling, Cause::open);
    }
    e.deferred = false;
    // A pipe opened for reading can never be written through this unit.
    e.read_only = !for_write;
  }
  if (for_write && e.read_only) return unit_fail(e, kErrReadOnly, handling);
  return kDone;
}

Outcome unit_check_open(std::int32_t unit, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  if (!e.connected || !e.deferred) return kDone;
  const int access = e.role == UnitRole::writes ? W_OK : R_OK;
  // AT_EACCESS: the permission the open will be checked against is that of
  // the effective user, not the real one.
  if (::faccessat(AT_FDCWD, e.path.c_str(), access, AT_EACCESS) == 0) return kDone;
  return unit_fail(e, open_error(errno), handling, Cause::open);
}

}  // namespace twine
