// The check of the fuzz target of the merge of many inputs (targets.h).
// Arbitrary bytes are cut into 2 to 64 packed-record files (cut_inputs in
// chain_runs.h); the fast path (ChainTree) must give what the plain
// chain of stages gives, event for event (every read and what it did, every
// drop, every pair given out, the reader's warnings among them, the counts,
// the output bytes), and both must give what the chain of two-input merges
// through intermediate files gives (the output bytes, and per input the
// pairs read, merged and dropped). Seeds of valid pairs (make_seeds) cut
// on record bounds keep most slices valid; an odd count leaves a label
// without its data.
//
// The last byte also draws a selection (of names, levels or steps, or none)
// that the inputs are read through. With one, both paths through it must
// give the events, output and counts of the plain chain over the files
// filtered first (each pair read whole that the selection takes, cut where
// the unit stands after it, then unchanged whatever the reader stops at),
// those counting the pairs the input gave rather than those it read; every
// pair read is skipped, merged or dropped. The checks above then run on the filtered files.
//
// A file with a label that would end the process is rejected first
// (label_scan.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "chain_runs.h"
#include "fuzz_files.h"
#include "records/words.h"
#include "targets.h"
#include "tools/common/options/selection.h"

namespace twine::fuzz {
namespace {

// The line where two listings part, each named as given.
std::string first_difference(const std::string& got, const char* got_name,
                             const std::string& want, const char* want_name) {
  std::size_t line = 0;
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) {
    if (got[at] == '\n') line = at + 1;
    ++at;
  }
  const auto lines = std::count(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(line), '\n');
  return "line " + std::to_string(lines + 1) + ":\n  " + got_name + ": " +
         got.substr(line, got.find('\n', line) - line) + "\n  " + want_name + ": " +
         want.substr(line, want.find('\n', line) - line);
}

void expect_counts(const Result& got, const Result& want, const char* what) {
  for (std::size_t k = 0; k < want.counts.size(); ++k) {
    const Counts& g = got.counts[k];
    const Counts& w = want.counts[k];
    if (!(g == w)) {
      fail(std::string(what) + ": input " + std::to_string(k + 1) + " read/merged/dropped " +
           std::to_string(g.read) + "/" + std::to_string(g.merged) + "/" +
           std::to_string(g.dropped) + ", expected " + std::to_string(w.read) + "/" +
           std::to_string(w.merged) + "/" + std::to_string(w.dropped));
    }
  }
}

}  // namespace

void start_chain(const std::string& parent) {
  make_scratch("chain_fuzz", parent);
  nc4to8("    ");  // fills machtyp, as the binding does at start-up
}

int check_chain(const std::uint8_t* data, std::size_t size) {
  const std::size_t n = cut_inputs(data, size);
  if (!inputs_acceptable(n)) return -1;  // not added to the corpus

  const Selection select = draw_selection(size > 0 ? data[size - 1] : 0);
  if (!select.takes_all()) {
    const Result plain = run_chain(n, false, select);
    const Result fast = run_chain(n, true, select);
    if (fast.listing != plain.listing) {
      fail("through a selection, the fast path's events differ from the plain chain's at " +
           first_difference(fast.listing, "fast path", plain.listing, "plain chain"));
    }
    if (fast.output != plain.output) fail("through a selection, the outputs of the paths differ");
    expect_counts(fast, plain, "through a selection, fast path against plain chain");
    filter_inputs(n, select);
    const Result first = run_chain(n, false);
    if (plain.listing != first.listing) {
      fail("the selection's events differ from those of the files filtered first at " +
           first_difference(plain.listing, "through the selection", first.listing, "filtered first"));
    }
    if (plain.output != first.output) fail("the selection's output differs from the filtered files'");
    for (std::size_t k = 0; k < n; ++k) {
      const Counts& c = plain.counts[k];
      const Counts& f = first.counts[k];
      if (c.read != c.skipped + c.merged + c.dropped || c.read != f.read + c.skipped ||
          c.merged != f.merged || c.dropped != f.dropped) {
        fail("input " + std::to_string(k + 1) + ": read/skipped/merged/dropped through the selection " +
             std::to_string(c.read) + "/" + std::to_string(c.skipped) + "/" +
             std::to_string(c.merged) + "/" + std::to_string(c.dropped) +
             ", of the filtered file " + std::to_string(f.read) + "/" + std::to_string(f.merged) +
             "/" + std::to_string(f.dropped));
      }
    }
  }

  const Result plain = run_chain(n, false);
  const Result fast = run_chain(n, true);
  if (fast.listing != plain.listing) {
    fail("the fast path's events differ from the plain chain's at " +
         first_difference(fast.listing, "fast path", plain.listing, "plain chain"));
  }
  if (fast.output != plain.output) fail("the fast path's output differs from the plain chain's");
  expect_counts(fast, plain, "fast path against plain chain");

  const Result definition = run_definition(n);
  if (plain.output != definition.output) {
    fail("the chain's output differs from the chain of two-input merges (" +
         std::to_string(plain.output.size()) + " bytes against " +
         std::to_string(definition.output.size()) + ")");
  }
  expect_counts(plain, definition, "chain against the two-input merges");
  return 0;
}

}  // namespace twine::fuzz
