// File identities of the connected units, and the conflicts between units
// on one file. Internal to the unit layer.
#pragma once

#include <sys/stat.h>

#include <cstdint>

#include "unitio/unit_table.h"

namespace twine {

// Records the file `st` describes as the entry's file (replacing any other).
void set_identity(UnitEntry& e, const struct stat& st);

// Forgets the entry's file identity.
void forget_identity(UnitEntry& e);

// Would a file with this identity, bound to `unit` in `role`, meet a file
// the run writes on another unit (or would `unit` write a file another unit
// binds)? Returns the other unit's entry, or nullptr when it meets none.
// `shared_fd`: a descriptor that the new connection shares with units
// already on it (they share its offset, so they do not conflict).
const UnitEntry* identity_conflicts(std::int32_t unit, UnitRole role, UnitForm form, bool appends,
                                    const struct stat& st, int shared_fd = -1);

}  // namespace twine
