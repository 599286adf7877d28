// The fast path of the merge of many inputs (ChainTree) against the plain
// chain of stages, event for event, on generated sets of input files read
// through the unit layer: every read and what it did (or those a listener
// that hears only the first pair of each input and the ends is told of),
// every drop, every pair given out, the reader's warnings among them, the
// counts and the output bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "merge/chain_paths.h"
#include "records/label.h"
#include "support/scratch.h"

namespace twine::test {
namespace {

TEST_F(ChainPaths, GeneratedSetsGiveTheEventsOfThePlainChain) {
  const SetShape shapes[] = {
      {"few inputs, shared labels, every kind of damage", 2, 8, 4, 3, 12, 30, 10, 35, 10},
      {"many inputs, ordered, a few steps each", 20, 64, 30, 2, 6, 0, 5, 10, 10},
      {"many inputs, disordered, shared labels", 20, 64, 6, 4, 8, 60, 10, 20, 10},
      {"one or two steps, many names: the name group rule", 2, 40, 2, 6, 10, 20, 5, 10, 5},
      {"inputs ending early or empty", 2, 64, 8, 3, 2, 30, 20, 30, 40},
      {"the least and greatest steps", 2, 24, 6, 3, 8, 30, 10, 20, 10, true},
  };
  RunResult all;
  for (const SetShape& shape : shapes) {
    for (unsigned seed = 1; seed <= 24; ++seed) {
      SCOPED_TRACE(std::string(shape.what) + ", seed " + std::to_string(seed));
      SetMaker make(seed);
      // Half the sets with a listener that hears every read, half with one
      // that hears the first pair of each input and the ends only.
      const RunResult r = expect_same_paths(
          make.set(shape), seed % 2 == 0 ? Hearing::every_read : Hearing::first_and_last);
      if (HasFailure()) return;
      all.reads += r.reads;
      all.damaged += r.damaged;
      all.drops += r.drops;
      all.pairs += r.pairs;
      all.run_pairs += r.run_pairs;
    }
  }
  // The sets reach what they are made for.
  EXPECT_GT(all.pairs, 2000);
  EXPECT_GT(all.drops, 500);
  EXPECT_GT(all.damaged, 100);
  EXPECT_GT(all.run_pairs, 300);  // given out in runs by their bytes
}

// A pair whose data do not fit the record buffer, whole in its file: the
// size warning, and that input ends there, on input 1 and on a later one.
TEST_F(ChainPaths, APairTooLargeForTheBufferEndsItsInputAlike) {
  SetMaker make(5);
  Label huge = make.label(2, "T", 1, 9);
  huge.kind = "GRID";
  huge.dim1 = 600;
  huge.dim2 = 1100;  // 660000 data words
  for (std::size_t at : {0u, 3u}) {
    SCOPED_TRACE("too large a pair in input " + std::to_string(at + 1));
    std::vector<std::string> files;
    for (int k = 1; k <= 5; ++k) {
      files.push_back(pair(make.label(1, "T", k, k)) + pair(make.label(3, "U", 1, k)));
    }
    files[at] = pair(make.label(0, "T", 1, 9)) + pair(huge) + files[at];
    const RunResult r = expect_same_paths(files);
    EXPECT_NE(r.listing.find("SPECIFIED SIZE OF BUFFER ARRAY TOO SMALL"), std::string::npos);
  }
}

// Input i holds steps i, i + N, i + 2N, ...: every pair passes by all the
// inputs after its own, which hold later steps, and the inputs take turns.
TEST_F(ChainPaths, FiveHundredTwelveInputsTakingTurnsAStepAtATime) {
  constexpr int n = 512;
  std::vector<std::string> files(n);
  for (int i = 0; i < n; ++i) {
    for (int round = 0; round < 3; ++round) {
      Label l;
      l.step = i + round * n;
      l.aux = i + 1;
      files[static_cast<std::size_t>(i)] += pair(l);
    }
  }
  const RunResult r = expect_same_paths(files);
  EXPECT_EQ(r.pairs, 3 * n);
  EXPECT_EQ(r.drops, 0);
}


// An input whose turn comes once the side it is merged with has ended: the
// input before it in a merge of two, or every input before it in a merge of
// three, whose last pair is the floor (step 2, T, level 1). Its pairs after
// the first lie at the floor's step or later, each to be written or dropped
// as that floor says, in turn or not.
TEST_F(ChainPaths, AnInputTakingItsTurnAfterTheOthersEndedMeetsTheirFloor) {
  auto at = [](std::int32_t step, const char* name, std::int32_t level, std::int32_t aux) {
    Label l;
    l.step = step;
    l.name = name;
    l.level = level;
    l.aux = aux;
    return pair(l);
  };
  const std::string after = at(3, "V", 1, 3) + at(4, "V", 1, 3);
  const struct {
    const char* what;
    std::string follower;  // the pairs of the last input after its first
  } cases[] = {
      {"the floor's very label: dropped", at(2, "T", 1, 3) + after},
      {"the floor's name at a lower level: dropped", at(2, "T", 0, 3) + after},
      {"the floor's name at a higher level", at(2, "T", 2, 3) + after},
      {"another name at the floor's step", at(2, "U", 1, 3) + after},
      {"later steps only, then the floor's label", after + at(2, "T", 1, 3) + after},
  };
  for (const auto& c : cases) {
    for (const bool three : {false, true}) {
      for (const Hearing hearing : {Hearing::every_read, Hearing::first_and_last}) {
        SCOPED_TRACE(std::string(c.what) + (three ? ", three inputs" : ", two inputs") +
                     (hearing == Hearing::every_read ? ", every read heard" : ", runs"));
        std::vector<std::string> files;
        if (three) files.push_back(at(1, "T", 1, 1));
        files.push_back(at(1, "T", 1, 2) + at(2, "T", 1, 2));
        files.push_back(at(3, "V", 0, 3) + c.follower);
        expect_same_paths(files, hearing);
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace twine::test
