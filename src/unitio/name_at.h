// Where the system looks a unit's file name up: a program that opens
// thousands of files in one folder names that folder once, not at each of
// the two lookups (the look at what the name names, the open) of each file.
// Internal to the unit layer.
#pragma once

#include <string>

namespace twine {

// A name as the *at system calls take it: the folder to start from (a
// descriptor, or the current folder) and the rest of the name.
struct NameAt {
  int dir;
  const char* rest;
};

// While a UnitsFolderKept lives, the folder part of `name` (up to its last
// slash) is opened once and kept for the names that follow with the same
// folder part; otherwise, or where it cannot be opened, `name` is looked
// up from the current folder as it is. Valid while `name` lives and no
// other name is looked up.
NameAt name_at(const std::string& name);

// Keeping folders starts (when a UnitsFolderKept is made) and ends (when it
// goes, and wherever the descriptor kept is better given back: an open that
// met the limit of open files is tried again without it).
void names_at_keep(bool keep);
bool names_at_forget();

}  // namespace twine
