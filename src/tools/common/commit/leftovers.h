// The names of the new files that outputs are written under, and the
// removal of those that a killed run left behind.
#pragma once

#include <string>
#include <string_view>

namespace twine {

// Characters that make a new file's name unique (mkstemp's XXXXXX).
inline constexpr std::size_t kUniqueChars = 6;

// The kinds of hidden file a program makes for one destination: its new
// file (""), and the temporary files and logs of a merge in passes.
inline constexpr std::string_view kNewFileKinds[] = {"", "pass", "log"};

// The start of the names of the new files of `kind` that `program` makes
// for the file `base` in `folder`: ".BASE.PROGRAM." (or ".BASE.PROGRAM-KIND."
// for another kind than ""). Where the whole name, unique characters
// included, would be longer than the folder allows, BASE is cut and ends in
// "~" and eight hex digits of a hash of the whole BASE, so that each
// destination keeps a prefix of its own.
std::string new_file_prefix(const std::string& folder, const std::string& base,
                            std::string_view program, std::string_view kind = {});

// Removes each hidden file in `folder` of any kind that `program` makes for
// `base` (a prefix of new_file_prefix and kUniqueChars more characters) that
// no run holds locked, saying so on standard error. A file that a run in
// progress holds is left alone.
void remove_leftovers(const std::string& folder, const std::string& base,
                      std::string_view program);

}  // namespace twine
