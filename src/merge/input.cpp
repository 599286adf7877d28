#include "merge/input.h"

#include "records/label.h"
#include "records/reader.h"
#include "records/wrap32.h"
#include "records/writer.h"
#include "unitio/gather.h"
#include "unitio/in_place.h"
#include "unitio/units.h"

namespace twine {

namespace {

// Whether the pair whose label is in the input's buffer goes to the merge.
bool taken(const Input& in) {
  return in.filter.takes == nullptr || in.filter.takes(in.filter.context, in.buf);
}

// Puts the keys an input leaves behind into its buffer, where the merge
// looks for the floor of an ended input.
void leave_keys(Input& in, const MergeKeys& keys) {
  in.buf[kStep] = keys.step;
  in.buf[kName] = keys.name;
  in.buf[kLevel] = keys.level;
}

}  // namespace

ReadNext read_next_plain(Input& in) {
  // The keys of the pair last given, still in the buffer: the floor this
  // input leaves if it ends after skipping pairs. Looked at only with a
  // filter and once a pair was given, since a buffer not read into yet is
  // fresh pages best left untouched (its keys count as zero).
  MergeKeys given;
  if (in.filter.takes != nullptr && in.nrr != in.ns) given = merge_view(in).keys;
  bool skipped = false;
  for (;;) {
    std::int32_t k = 0;
    bool take = true;
    in.bytes = {};
    if (in.filter.takes == nullptr) {
      fbuffin_split(in.unit, in.buffers, k, in.len, in.buf);
    } else {
      // The label first: a pair not taken has its data record passed over,
      // not read (a large one on a regular file is not even read from the
      // disk), with the status, the count of words and the warnings of a
      // full read.
      const PairStart start = fbuffin_label(in.unit, in.buffers);
      if (start.label) {
        in.buf = start.at;
        take = taken(in);
        if (take) {
          fbuffin_data(in.unit, start, k, in.len);
        } else {
          fbuffin_pass(in.unit, start, k, in.len);
        }
      } else {
        k = start.k;
        in.len = start.len;
      }
    }
    if (k >= 0) {
      // End of file, or trouble the reader has already listed: this input is
      // finished, the merge goes on with the others. A damaged pair whose
      // label was read leaves that label, taken or not, as the file of the
      // taken pairs would, since it holds the damage too.
      in.read = false;
      in.eof = true;
      if (skipped && in.len == 0) leave_keys(in, given);
      return k == kReadEnd ? ReadNext::ended : ReadNext::damaged;
    }
    in.nrr = wrap_add(in.nrr, 1);
    // A pair taken or passed by, as decided when its label was read (the
    // label alone was read for a pair passed by).
    if (take) break;
    in.ns = wrap_add(in.ns, 1);
    skipped = true;
  }
  in.read = false;
  return ReadNext::pair;
}

[[gnu::hot]] void write_pair(std::int32_t output, Input& in) {
  // A pair whose file bytes are what the writer would make of it goes out
  // as it lies in the read-ahead: the same bytes, in the same one call.
  Outcome outcome = kDone;
  if (in.bytes.at == nullptr ||
      !unit_write_in_place(output, in.bytes.at, in.bytes.size, take_errors, outcome)) {
    std::int32_t k = 0;
    fbufout(output, in.buf, in.len, k);
    if (k == kWriteFailed) outcome = unit_last_error(output);
  }
  if (outcome != kDone) unit_fatal(output, unit_last_error(output));
  in.nr = wrap_add(in.nr, 1);
}

void gather_pair_words(std::int32_t output, Input& in) {
  std::int32_t k = 0;
  fbufout_gathered(output, in.buf, in.len, k);
  if (k == kWriteFailed) unit_fatal(output, unit_last_error(output));
}

void gather_run(std::int32_t output, const PairRun& run) {
  if (run.bytes.at == nullptr) {
    gather_pair(output, *run.in);
    return;
  }
  if (unit_gather_framed(output, run.bytes.at, run.bytes.size, take_errors) != kDone) {
    unit_fatal(output, unit_last_error(output));
  }
  run.in->nr = wrap_add(run.in->nr, static_cast<std::int32_t>(run.count));
}

void finish_output(std::int32_t output) {
  unit_endfile(output, handle_none);
  unit_close(output, handle_none);
}

}  // namespace twine
