// The merge order rule: which pair is written, which inputs are read next,
// and the step and name carried as "last written".
#include <gtest/gtest.h>

#include <string>

#include "merge/merge_rule.h"

namespace twine {
namespace {

// Names are only compared for equality, so single letters stand for them.
constexpr std::int32_t T = 'T', U = 'U', P = 'P', Q = 'Q', XYZ = 1515804715;

// One row of the rule's table: what the two inputs hold and what was last written, then the
// decision expected. The rows below fill it by position, so a field added or moved here shifts the
// meaning of their values.
struct Case {
  const char* what;
  MergeInput a;
  MergeInput b;
  // The step and name written last, before this decision. Many rows pass 9 and Q, which match no
  // pair in the table, so that the name being written cannot sway the result.
  std::int32_t pstep;
  std::int32_t pname;
  Pick written;
  // An input is read again when its pair is used up, whether written or dropped. Equal labels set
  // both flags though one pair is written.
  bool read_a;
  bool read_b;
  // Takes the step and name of the written pair. When nothing is written, the old values must come
  // back unchanged, as 9 and Q do in the rows with Pick::none.
  std::int32_t new_pstep;
  std::int32_t new_pname;
};

MergeInput holds(std::int32_t step, std::int32_t name, std::int32_t level) {
  return {true, {step, name, level}};
}
// The keys still count after the end. With (5, T, 1) left behind, (5, T, 0) and (5, T, 1) are
// dropped, while (5, T, 2) and (5, U, 0) pass: levels are compared only under the same step and
// name.
MergeInput ended(std::int32_t step, std::int32_t name, std::int32_t level) {
  return {false, {step, name, level}};
}

TEST(MergeRule, DecidesEveryCase) {
  // With different names at one step, levels do not decide. B goes first unless A's name was the
  // last written at that same step, which keeps a name's levels together: A at (6, T, 5) beats B
  // at (6, U, 1) after (6, T), but loses after (5, T).
  const Case cases[] = {
      // Both inputs hold a pair.
      {"earlier step of A", holds(5, T, 9), holds(6, T, 1), 9, Q, Pick::a, true, false, 5, T},
      {"steps compare signed", holds(-3, U, 1), holds(2, T, 1), 9, Q, Pick::a, true, false, -3, U},
      {"earlier step of B", holds(7, T, 1), holds(6, U, 1), 9, Q, Pick::b, false, true, 6, U},
      {"same name, lower level of A", holds(6, T, 1), holds(6, T, 2), 9, Q, Pick::a, true, false, 6, T},
      {"levels compare signed", holds(6, T, -5), holds(6, T, 3), 9, Q, Pick::a, true, false, 6, T},
      {"equal labels: A written, B dropped", holds(6, T, 1), holds(6, T, 1), -1, XYZ, Pick::a, true,
       true, 6, T},
      {"same name, lower level of B", holds(6, T, 3), holds(6, T, 2), 9, Q, Pick::b, false, true, 6, T},
      {"A continues the name being written", holds(6, T, 5), holds(6, U, 1), 6, T, Pick::a, true,
       false, 6, T},
      {"new names at one step: B first", holds(6, T, 1), holds(6, U, 1), -1, XYZ, Pick::b, false,
       true, 6, U},
      {"A's name is not the one being written", holds(6, P, 1), holds(6, U, 1), 6, T, Pick::b,
       false, true, 6, U},
      {"B continues the name being written", holds(6, T, 1), holds(6, U, 9), 6, U, Pick::b, false,
       true, 6, U},
      {"A's name was written at another step", holds(6, T, 1), holds(6, U, 1), 5, T, Pick::b, false,
       true, 6, U},
      // A has ended: its last label is a floor for B.
      {"B before A's last step", ended(5, T, 1), holds(4, T, 1), 9, Q, Pick::none, false, true, 9, Q},
      {"B equal to A's last label", ended(5, T, 1), holds(5, T, 1), 9, Q, Pick::none, false, true, 9, Q},
      {"B at a lower level of A's last name", ended(5, T, 1), holds(5, T, 0), 9, Q, Pick::none, false,
       true, 9, Q},
      {"B at a higher level", ended(5, T, 1), holds(5, T, 2), 9, Q, Pick::b, false, true, 5, T},
      {"B with another name at A's last step", ended(5, T, 1), holds(5, U, 0), 9, Q, Pick::b, false,
       true, 5, U},
      {"B at a later step", ended(5, T, 1), holds(6, T, 1), 9, Q, Pick::b, false, true, 6, T},
      // A ended without ever delivering a label: its keys are all zero.
      {"no label from A, B at a negative step", ended(0, 0, 0), holds(-1, T, 5), 9, Q, Pick::none,
       false, true, 9, Q},
      {"no label from A, B all zero", ended(0, 0, 0), holds(0, 0, 0), 9, Q, Pick::none, false, true,
       9, Q},
      {"no label from A, B at level -1", ended(0, 0, 0), holds(0, 0, -1), 9, Q, Pick::none, false,
       true, 9, Q},
      {"no label from A, B at level 1", ended(0, 0, 0), holds(0, 0, 1), 9, Q, Pick::b, false, true,
       0, 0},
      {"no label from A, B with a name at step 0", ended(0, 0, 0), holds(0, T, -7), 9, Q, Pick::b,
       false, true, 0, T},
      // B has ended: the mirror image.
      {"A equal to B's last label", holds(5, T, 1), ended(5, T, 1), 9, Q, Pick::none, true, false, 9, Q},
      {"A before B's last step", holds(4, U, 9), ended(5, T, 1), 9, Q, Pick::none, true, false, 9, Q},
      {"A at a higher level", holds(5, T, 2), ended(5, T, 1), 9, Q, Pick::a, true, false, 5, T},
      {"A with another name", holds(5, P, 0), ended(5, T, 1), 9, Q, Pick::a, true, false, 5, P},
      {"A at a later step", holds(6, T, -4), ended(5, T, 1), 9, Q, Pick::a, true, false, 6, T},
      {"no label from B, A all zero", holds(0, 0, 0), ended(0, 0, 0), 9, Q, Pick::none, true, false,
       9, Q},
      {"no label from B, A with a name", holds(0, T, 0), ended(0, 0, 0), 9, Q, Pick::a, true, false,
       0, T},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The carried step and name come from the row itself, not from the previous decision, so rows
    // do not depend on their order.
    const MergeDecision d = merge_choice(c.a, c.b, c.pstep, c.pname);
    // These checks do not stop the test, so one failing row shows all its wrong fields and later
    // rows still run.
    EXPECT_EQ(d.written, c.written);
    EXPECT_EQ(d.read_a, c.read_a);
    EXPECT_EQ(d.read_b, c.read_b);
    EXPECT_EQ(d.pstep, c.new_pstep);
    EXPECT_EQ(d.pname, c.new_pname);
  }
}

}  // namespace
}  // namespace twine
