#include "unitio/file_identity.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <unordered_map>

#include "unitio/unit_table.h"

namespace twine {
namespace {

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

// Keeps, for the report, which other unit and file a conflict met.
void note_conflict(UnitEntry& e, const UnitEntry& other, const struct stat& st) {
  const char* kind = S_ISFIFO(st.st_mode) ? "pipe" : S_ISSOCK(st.st_mode) ? "socket" : "file";
  const char* does = other.role == UnitRole::writes ? "writes" : "reads";
  e.conflict_with = other.number;
  e.report_note = std::string("it is the same ") + kind + " as " + unit_shown_name(other) +
                  ", which the run " + does;
  e.report_remedy.clear();
}

}  // namespace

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
const UnitEntry* identity_conflicts(std::int32_t unit, UnitRole role, UnitForm form, bool appends,
                                    const struct stat& st, int shared_fd) {
  const bool stream = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
  if ((!S_ISREG(st.st_mode) && !stream) || role == UnitRole::idle) return nullptr;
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
    if (stream ? writes && other_writes : writes || other_writes) {
      note_conflict(unit_entry(unit), *other, st);
      return other;
    }
  }
  return nullptr;
}

std::optional<std::int32_t> unit_open_conflict(std::int32_t unit, std::string_view raw_name,
                                               UnitForm form, UnitPosition position) {
  const std::string name(unit_trim_blanks(raw_name));
  struct stat st {};
  if (name.empty() || ::stat(name.c_str(), &st) != 0) return std::nullopt;
  UnitEntry& e = unit_entry(unit);
  if (e.connected && e.has_identity && e.dev == st.st_dev && e.ino == st.st_ino) {
    return std::nullopt;
  }
  const UnitEntry* other = identity_conflicts(unit, e.role, form, position == UnitPosition::at_end, st);
  if (other == nullptr) return std::nullopt;
  return other->number;
}

bool unit_open_would_conflict(std::int32_t unit, std::string_view name, UnitForm form,
                              UnitPosition position) {
  return unit_open_conflict(unit, name, form, position).has_value();
}

bool unit_on_regular_file(std::int32_t unit) {
  const UnitEntry& e = unit_entry(unit);
  return e.connected && e.has_identity && e.regular;
}

bool unit_line_would_meet_bound_file(std::int32_t unit) {
  const UnitEntry& e = unit_entry(unit);
  if (!e.connected || !e.has_identity) return false;
  struct stat st {};
  const int got = e.fd >= 0 ? ::fstat(e.fd, &st) : ::stat(e.path.c_str(), &st);
  if (got != 0) return false;
  return identity_conflicts(unit, UnitRole::writes, UnitForm::formatted, e.appends, st, e.fd) !=
         nullptr;
}

Outcome unit_check_binding(std::int32_t unit, std::string_view raw_name, UnitForm form,
                           UnitPosition position, Handling handling) {
  if (!unit_open_would_conflict(unit, raw_name, form, position)) return kDone;
  unit_name_for_reports(unit, raw_name);
  return unit_fail(unit_entry(unit), kErrInUse, handling);
}

}  // namespace twine
