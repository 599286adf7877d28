// The pair-by-pair copy baseline: the inputs' pairs written one after the
// other, each with a write call of its own, the inputs read in large blocks.
// It makes the same write calls a merge of the inputs makes, with the least
// reading there can be, so its time is the floor for a program that hands
// every pair to the system as it goes.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Copies the pairs of `inputs`, in order, to a new file `out`. Returns 0, or
// 1 after a message on standard error.
int copy_pairs(const std::string& out, const std::vector<std::string>& inputs);

}  // namespace bench
