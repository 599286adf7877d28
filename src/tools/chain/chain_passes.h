// A merge of more inputs than the process may hold open at once, in passes.
// The result is the chain of two-input merges folded from the left, so
// merging the first W inputs into a temporary file, that file with the next
// W - 1 inputs into another, and so on, leaves the same bytes in the output
// as one pass over them all. Beside each temporary file a log of the pass's
// events (pass_log.h), read in step with it, keeps the listing, the counts
// and the dropped pairs of each input those of one pass, in the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "merge/chain.h"
#include "merge/input.h"
#include "tools/chain/chain_args.h"
#include "tools/chain/chain_files.h"
#include "tools/chain/chain_listener.h"
#include "tools/chain/pass_files.h"
#include "tools/chain/record_buffers.h"

namespace twine {

// Merges the inputs of `a` into the output unit (gathered) in passes of
// `width` inputs. `listen` hears what a merge in one pass would tell it, in
// the same order: the reads and drops of every input, with an Input whose
// unit is that input's own (the one read then, or one standing for it with
// the label or pair the event concerns). `counts` (an Input for each input
// of `a`, with its unit) is kept up to date with the counts of each input
// (nrr, ns, nr, nd) as one pass would leave them, so that a listener that
// stops the run on the way reports them. The temporary files and
// logs go beside the output, or in $TMPDIR when the output is not a file
// replaced at success, and are removed at the end, on failure and on the
// signals that remove a new output.
void merge_in_passes(const ChainArgs& a, const std::vector<PassGroup>& groups,
                     RecordBuffers& buffers,
                     ChainToolListener& listen, std::vector<Input>& counts);

}  // namespace twine
