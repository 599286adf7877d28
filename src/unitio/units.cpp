#include "unitio/units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "unitio/endian_setting.h"
#include "unitio/sysio.h"
#include "unitio/unit_table.h"

namespace twine {

std::vector<UnitEntry*> unit_direct_index;

namespace {

// The unit table: the entries in the order they were created (the order in
// which they are closed); entries never move once created. It lives until
// the process ends and is never destroyed: the process's end gives its
// memory back at once, where destroying a thousand entries would give back
// their buffers one system call at a time, and nothing may use a unit
// after its entry is gone (a report from a destructor at exit, say).
std::vector<std::unique_ptr<UnitEntry>>& table() {
  static auto* const units = new std::vector<std::unique_ptr<UnitEntry>>;
  return *units;
}

// Units outside the directly indexed range, by number.
std::unordered_map<std::int32_t, UnitEntry*>& other_index() {
  static std::unordered_map<std::int32_t, UnitEntry*> index;
  return index;
}

UnitEntry*& index_slot(std::int32_t unit) {
  if (unit < 0 || unit >= kDirectUnits) return other_index()[unit];
  const auto at = static_cast<std::size_t>(unit);
  std::vector<UnitEntry*>& direct = unit_direct_index;
  if (at >= direct.size()) direct.resize(std::max(at + 1, 2 * direct.size()));
  return direct[at];
}

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The full path of a file name, for diagnostics: relative names get the
// current directory in front.
std::string full_path(std::string_view name) {
  if (!name.empty() && name.front() == '/') return std::string(name);
  char cwd[4096];
  if (::getcwd(cwd, sizeof cwd) == nullptr) return std::string(name);
  std::string path(cwd);
  if (path.empty() || path.back() != '/') path += '/';
  path.append(name);
  return path;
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

// The byte order setting, read once when the table is set up.
EndianSetting& endian_setting() {
  static EndianSetting setting;
  return setting;
}

// Reads ZANT_ENDIAN. A malformed value ends the process with a message on
// standard error before any unit is connected or any file touched.
void read_endian_setting() {
  const char* value = std::getenv("ZANT_ENDIAN");
  if (parse_endian_setting(value != nullptr ? value : "", endian_setting())) return;
  const std::string message =
      "ZANT_ENDIAN: malformed value \"" + std::string(value) +
      "\": expected big, little or native, for every unit or followed by a colon and unit "
      "numbers separated by commas (for example big:1,3)\n";
  struct iovec iov = {const_cast<char*>(message.data()), message.size()};
  write_all(2, &iov, 1);
  std::exit(kEndianSettingStatus);
}

// The entries with a known file identity, by identity: a run may bind a
// thousand files, and every new connection looks for the others on its file.
struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileId&) const = default;
};

struct FileIdHash {
  std::size_t operator()(const FileId& f) const {
    return std::hash<ino_t>()(f.ino) * 31 + std::hash<dev_t>()(f.dev);
  }
};

using IdentityIndex = std::unordered_multimap<FileId, UnitEntry*, FileIdHash>;

IdentityIndex& identity_index() {
  static auto* const index = new IdentityIndex;  // lives as long as the table
  return *index;
}

void forget_identity(UnitEntry& e) {
  if (!e.has_identity) return;
  auto [first, last] = identity_index().equal_range(FileId{e.dev, e.ino});
  for (auto at = first; at != last; ++at) {
    if (at->second == &e) {
      identity_index().erase(at);
      break;
    }
  }
  e.has_identity = false;
}

void set_identity(UnitEntry& e, const struct stat& st) {
  forget_identity(e);
  e.has_identity = true;
  e.dev = st.st_dev;
  e.ino = st.st_ino;
  e.regular = S_ISREG(st.st_mode);
  identity_index().emplace(FileId{e.dev, e.ino}, &e);
}

// Closes the unit's file (never a standard stream). Returns false when the
// close of a file written through the unit failed: some file systems report
// a write error only then.
bool disconnect(UnitEntry& e) {
  // Records still gathered go out first; losing them is a failed write.
  bool closed = unit_settle_gathered(e) == kDone;
  if (e.connected && !e.standard && e.fd >= 0) closed = (::close(e.fd) == 0 || !e.written) && closed;
  e.connected = false;
  e.written = false;
  e.standard = false;
  e.appends = false;
  e.deferred = false;
  e.fd = -1;
  e.read_only = false;
  e.regular = false;
  forget_identity(e);
  e.position = 0;
  e.truncate_on_write = false;
  e.touched = false;
  e.has_first_length = false;
  e.rpos = e.rlen = 0;
  return closed;
}

void connect_standard(UnitEntry& e, int fd) {
  e.connected = true;
  e.standard = true;
  e.fd = fd;
  e.path = standard_path(fd);
  e.form = UnitForm::formatted;
  const int flags = ::fcntl(fd, F_GETFL);
  e.appends = flags >= 0 && (flags & O_APPEND) != 0;
  struct stat st {};
  if (::fstat(fd, &st) == 0) set_identity(e, st);
}

// Would a file with this identity, bound to `unit`, meet a file the run
// writes on another unit (or would `unit` write a file another unit binds)?
// On a regular file a writer would change what the other unit reads or
// writes. On a pipe or a socket nothing is overwritten and a reader on the
// same stream harms nothing the run wrote, but two writers would mix their
// bytes in one stream (the merged data inside the listing's lines, as with
// `twine a b /dev/stdout | next-step`). Devices (/dev/null, a terminal)
// keep nothing and may be shared.
// Two text units may share a file when each adds whole lines at the end:
// always on a stream, on a regular file when both append (the listing and
// the error unit in one log, as with `2>>run.lst`). A unit writing at its
// own offset would write over the other's lines.
bool identity_conflicts(std::int32_t unit, UnitRole role, UnitForm form, bool appends,
                        const struct stat& st, int shared_fd = -1) {
  const bool stream = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
  if ((!S_ISREG(st.st_mode) && !stream) || role == UnitRole::idle) return false;
  auto [first, last] = identity_index().equal_range(FileId{st.st_dev, st.st_ino});
  for (auto at = first; at != last; ++at) {
    const UnitEntry* other = at->second;
    if (other->number == unit || !other->connected) continue;
    if (other->role == UnitRole::idle) continue;
    // Units on one descriptor share its offset: neither writes over the other.
    if (shared_fd >= 0 && other->fd == shared_fd) continue;
    if (form == UnitForm::formatted && other->form == UnitForm::formatted &&
        (stream || (appends && other->appends))) {
      continue;
    }
    const bool writes = role == UnitRole::writes;
    const bool other_writes = other->role == UnitRole::writes;
    if (stream ? writes && other_writes : writes || other_writes) return true;
  }
  return false;
}

// The default file name of a unit: the value of ZANT<n>, else zant.<n>.
std::string default_name(std::int32_t unit) {
  char var[32];
  std::snprintf(var, sizeof var, "ZANT%d", static_cast<int>(unit));
  if (const char* value = std::getenv(var)) return std::string(trim_blanks(value));
  std::snprintf(var, sizeof var, "zant.%d", static_cast<int>(unit));
  return var;
}

// Opens the file of an entry whose path and mode are settled. `flags` is
// the access mode to try first. A file that may be read but not written is
// opened read-only; when even that fails, the refusal of the first attempt
// is what is reported (the retry does not create, so a missing file would
// otherwise hide the real reason).
Outcome open_descriptor(UnitEntry& e, const std::string& name, int flags, bool create,
                        bool append = false) {
  const int mode_flags = O_CLOEXEC | O_NOCTTY | (append ? O_APPEND : 0);
  int fd = ::open(name.c_str(), flags | mode_flags | (create ? O_CREAT : 0), 0666);
  if (fd < 0) {
    const int refusal = errno;
    if (flags != O_RDWR || (refusal != EACCES && refusal != EPERM && refusal != EROFS)) {
      return open_error(refusal);
    }
    fd = ::open(name.c_str(), O_RDONLY | mode_flags);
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
  const std::string name(trim_blanks(raw_name));
  const std::string path = full_path(name);
  cause = Cause::other;
  if (name.empty()) {
    // Names no file: the old connection goes as for any other file.
    disconnect(e);
    e.path = path;
    return kErrName;
  }

  struct stat st {};
  const bool exists = ::stat(name.c_str(), &st) == 0;
  const int stat_error = errno;  // closing the old connection may change errno
  if (exists && e.connected && e.has_identity && st.st_dev == e.dev && st.st_ino == e.ino) {
    return kDone;  // already connected to this file: keep connection and position
  }
  disconnect(e);
  e.path = path;
  e.form = form;
  e.big_endian = stores_big_endian(endian_setting(), e.number);
  if (!exists && status == UnitStatus::must_exist) return open_error(stat_error);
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

  if (Outcome err =
          open_descriptor(e, name, O_RDWR, status == UnitStatus::create_if_missing, appends);
      err != kDone) {
    return err;
  }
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

const std::vector<std::unique_ptr<UnitEntry>>& unit_entries() { return table(); }

UnitEntry& unit_entry_slow(std::int32_t unit) {
  UnitEntry*& slot = index_slot(unit);
  if (slot == nullptr) {
    table().push_back(std::make_unique<UnitEntry>());
    slot = table().back().get();
    slot->number = unit;
  }
  return *slot;
}

void units_start() {
  read_endian_setting();
  // Units 0 and 6 start on standard error and standard output, unless their
  // variable names a file: then they connect to it on first use.
  for (auto [unit, fd] : {std::pair{0, 2}, std::pair{6, 1}}) {
    UnitEntry& e = unit_entry(unit);
    char var[16];
    std::snprintf(var, sizeof var, "ZANT%d", unit);
    if (std::getenv(var) == nullptr) connect_standard(e, fd);
  }
}

void unit_declare_role(std::int32_t unit, UnitRole role) { unit_entry(unit).role = role; }

Outcome unit_open(std::int32_t unit, std::string_view name, UnitForm form, UnitStatus status,
                  UnitPosition position, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  Cause cause = Cause::other;
  const Outcome err = connect(e, name, form, status, position, cause);
  return err == kDone ? kDone : unit_fail(e, err, handling, cause);
}

Outcome unit_attach(std::int32_t unit, int fd, UnitForm form, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  disconnect(e);
  struct stat st {};
  const bool known = ::fstat(fd, &st) == 0;
  e.path = standard_path(fd);
  const int flags = ::fcntl(fd, F_GETFL);
  const bool appends = flags >= 0 && (flags & O_APPEND) != 0;
  if (known && identity_conflicts(unit, e.role, form, appends, st, fd)) {
    return unit_fail(e, kErrInUse, handling);
  }
  connect_standard(e, fd);
  e.form = form;
  e.big_endian = stores_big_endian(endian_setting(), e.number);
  return kDone;
}

Outcome unit_check_binding(std::int32_t unit, std::string_view raw_name, UnitForm form,
                           UnitPosition position, Handling handling) {
  if (!unit_open_would_conflict(unit, raw_name, form, position)) return kDone;
  unit_name_for_reports(unit, raw_name);
  return unit_fail(unit_entry(unit), kErrInUse, handling);
}

Outcome open_error_number(int err) { return open_error(err); }

void unit_name_for_reports(std::int32_t unit, std::string_view name) {
  unit_entry(unit).path = full_path(trim_blanks(name));
}

void unit_refuse(std::int32_t unit, std::string_view name, Outcome error) {
  unit_name_for_reports(unit, name);
  unit_fatal(unit, error);
}

bool unit_open_would_conflict(std::int32_t unit, std::string_view raw_name, UnitForm form,
                              UnitPosition position) {
  const std::string name(trim_blanks(raw_name));
  struct stat st {};
  if (name.empty() || ::stat(name.c_str(), &st) != 0) return false;
  UnitEntry& e = unit_entry(unit);
  if (e.connected && e.has_identity && e.dev == st.st_dev && e.ino == st.st_ino) return false;
  return identity_conflicts(unit, e.role, form, position == UnitPosition::at_end, st);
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

Outcome unit_rewind(std::int32_t unit, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  if (unit_settle_gathered(e) != kDone) return unit_fail(e, kErrWrite, handling, Cause::system);
  if (!e.connected || e.deferred || e.standard) return kDone;
  if (!e.touched && e.position == 0) return kDone;  // still at its start: no seek
  e.rpos = e.rlen = 0;
  if (::lseek(e.fd, 0, SEEK_SET) < 0) return unit_fail(e, kErrRead, handling, Cause::system);
  e.position = 0;
  e.touched = false;
  e.has_first_length = false;
  struct stat st {};
  e.truncate_on_write = e.regular && ::fstat(e.fd, &st) == 0 && st.st_size > 0;
  return kDone;
}

Outcome unit_endfile(std::int32_t unit, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  if (unit_settle_gathered(e) != kDone) return unit_fail(e, kErrWrite, handling, Cause::system);
  if (e.connected && e.deferred && e.role == UnitRole::writes) {
    // A pipe that was never written to: a reader already waiting on it
    // gets its end of file now rather than waiting for ever.
    const int fd = ::open(e.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return kDone;
  }
  if (!e.connected || e.deferred || !e.regular || !e.truncate_on_write) return kDone;
  // Old data that the run should replace but may not touch would pass for
  // this run's result.
  if (e.read_only) return unit_fail(e, kErrReadOnly, handling);
  if (::ftruncate(e.fd, e.position) != 0) return unit_fail(e, kErrWrite, handling, Cause::system);
  e.truncate_on_write = false;
  // The file was changed through the unit: a failure its close reports
  // counts as for a write.
  e.written = true;
  return kDone;
}

// The memory of the read-ahead buffers set up for many units at once; part
// of the unit table, and like it never given back before the process ends.
std::vector<PageBuffer>& read_ahead_pools() {
  static auto* const pools = new std::vector<PageBuffer>;
  return *pools;
}

void units_set_read_ahead(std::span<const std::int32_t> units, std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  bytes = std::max(kPage, (bytes + kPage - 1) / kPage * kPage);
  PageBuffer pool;
  // Without the pool each unit makes its own buffer at its first read.
  if (units.empty() || !pool.allocate_large(bytes * units.size())) return;
  pool.populate(0, pool.size());
  for (std::size_t k = 0; k < units.size(); ++k) {
    UnitEntry& e = unit_entry(units[k]);
    if (e.rbuf != nullptr) continue;  // in use: its bytes are the file's next ones
    e.read_ahead = bytes;
    e.rbuf = pool.data() + k * bytes;
  }
  read_ahead_pools().push_back(std::move(pool));
}

std::int64_t unit_position(std::int32_t unit) {
  const UnitEntry& e = unit_entry(unit);
  return e.connected ? e.position : 0;
}

std::int64_t unit_file_size(std::int32_t unit) {
  const UnitEntry& e = unit_entry(unit);
  struct stat st {};
  if (!e.connected || e.fd < 0 || !e.regular || ::fstat(e.fd, &st) != 0) return -1;
  return st.st_size;
}

Outcome unit_last_error(std::int32_t unit) { return unit_entry(unit).last_error; }

Cause unit_error_cause(std::int32_t unit) { return unit_entry(unit).last_cause; }

Outcome unit_close(std::int32_t unit, Handling handling) {
  UnitEntry& e = unit_entry(unit);
  if (disconnect(e)) return kDone;
  return unit_fail(e, kErrWrite, handling, Cause::system);
}

Outcome unit_fail(UnitEntry& e, Outcome error, Handling handling, Cause cause) {
  e.last_error = error;
  e.last_cause = cause;
  if (handling & take_errors) return error;
  unit_fatal(e.number, error);
}

Outcome unit_end(UnitEntry& e, Handling handling) {
  if (handling & take_end) return kEndOfFile;
  // End of file is a condition of its own: taking errors over does not
  // take it over.
  e.last_error = kErrEndOfFile;
  e.last_cause = Cause::other;
  unit_fatal(e.number, kErrEndOfFile);
}

Outcome unit_cut_before_write(UnitEntry& e) {
  if (!e.truncate_on_write) return kDone;
  if (e.regular && ::ftruncate(e.fd, e.position) != 0) return kErrWrite;
  e.truncate_on_write = false;
  e.written = true;
  return kDone;
}

void unit_after_write(UnitEntry& e) {
  e.touched = true;
  e.written = true;
}

Outcome unit_drop_read_ahead(UnitEntry& e) {
  if (e.rpos == e.rlen) return kDone;
  e.rpos = e.rlen = 0;
  if (::lseek(e.fd, e.position, SEEK_SET) < 0) return kErrWrite;
  return kDone;
}

Outcome units_close_all(std::int32_t* failed_unit) {
  Outcome outcome = kDone;
  for (auto& e : table()) {
    if (!disconnect(*e) && outcome == kDone) {
      outcome = e->last_error = kErrWrite;
      e->last_cause = Cause::system;
      if (failed_unit != nullptr) *failed_unit = e->number;
    }
  }
  return outcome;
}

}  // namespace twine
