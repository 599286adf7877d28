// Whether two names or descriptors are one regular file: an output that is
// also an input would grow or be replaced while it is read.
#pragma once

#include <string>

namespace twine {

// Whether the descriptors `a` and `b` are open on the same regular file.
bool same_regular_file(int a, int b);

// Whether the descriptor `fd` is open on the regular file `name` names
// (under any name: another path, a hard or symbolic link). A name that
// names nothing meets no file.
bool same_regular_file(int fd, const std::string& name);

}  // namespace twine
