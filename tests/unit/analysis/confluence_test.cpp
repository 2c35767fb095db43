/*
 * Checks the text forms of confluence results, their equality and the conversions from boolean
 * outcomes, and that an invalid method number or a solver list of the wrong length ends the
 * program with exit code 1 before any solver is touched.
 */
#include <gtest/gtest.h>

#include "analysis/confluence/checking_confluence.hpp"

namespace varnu {
namespace {

// The exact strings pin the layout: an empty proof still leaves the newline after "with proof:",
// and a proof's own trailing newline is kept.
TEST(ConfluenceResult, Texts) {
  EXPECT_EQ(show(CRResult::confluent(CRMethod::StronglyClosedness, "no critical pairs")),
            "Confluent by Strongly Closedness with proof:\nno critical pairs");
  EXPECT_EQ(show(CRResult::confluent(CRMethod::WeakOrthogonality, "")), "Confluent by Weak Orthogonality with proof:\n");
  EXPECT_EQ(show(CRResult::nonConfluent(NCRMethod::TwoDifferentNFs, "p\n")),
            "Not confluent by \"2 different NFs found\" with proof:\np\n");
  EXPECT_EQ(show(CRResult::maybeConfluent()), "Confluence could not be determined.");
  // crresultToResult maps the three kinds to MAYBE, YES and NO whatever the method or proof.
  EXPECT_EQ(show(crresultToResult(CRResult::maybeConfluent())), "MAYBE");
  EXPECT_EQ(show(crresultToResult(CRResult::confluent(CRMethod::Orthogonality, ""))), "YES");
  EXPECT_EQ(show(crresultToResult(CRResult::nonConfluent(NCRMethod::TwoDifferentNFs, ""))), "NO");
  EXPECT_EQ(show(CRMethod::AlmostParallelClosedness), "Almost Parallel Closedness");
  EXPECT_EQ(show(CRMethod::ParallelClosedness), "Parallel Closedness");
  EXPECT_EQ(show(CRMethod::Orthogonality), "Orthogonality");
}

TEST(ConfluenceResult, EqualityAndBooleanConversions) {
  // Results differ when only the method differs, or when only the proof text differs, even by a
  // trailing newline.
  EXPECT_NE(CRResult::confluent(CRMethod::WeakOrthogonality, "p"), CRResult::confluent(CRMethod::Orthogonality, "p"));
  EXPECT_NE(CRResult::confluent(CRMethod::Orthogonality, "p"), CRResult::confluent(CRMethod::Orthogonality, "p\n"));
  EXPECT_EQ(CRResult::maybeConfluent(), CRResult::maybeConfluent());
  // A false boolean gives maybeConfluent whatever the method and proof, in both conversions.
  EXPECT_EQ(crBoolToResult(CRMethod::Orthogonality, "p", false), CRResult::maybeConfluent());
  EXPECT_EQ(crBoolToResult(CRMethod::Orthogonality, "p", true), CRResult::confluent(CRMethod::Orthogonality, "p"));
  EXPECT_EQ(ncrBoolToResult(NCRMethod::TwoDifferentNFs, "p", false), CRResult::maybeConfluent());
}

TEST(OrchestrationDeathTest, MethodChoiceAndPairingFailBeforeAnySolverCommand) {
  // Null solver handles: a command sent to any of them would crash instead.
  auto sys = emptyLCTRS<FId, VId>();
  std::vector<Solver*> six(6), two(2), one(1);
  // Each of 0, 6, -1 and 7 is refused by chooseMethod, through both the concurrent and the
  // sequential entry point.
  for (int64_t bad : {0, 6, -1, 7}) {
    EXPECT_EXIT(analyzeConfluence(one, bad, 0, false, sys), testing::ExitedWithCode(1),
                "chooseMethod: Wrong method specified with \"-m\" flag, please try \"-h\"\\.");
    EXPECT_EXIT(analyzeConfluenceSeq(six, bad, 0, false, sys), testing::ExitedWithCode(1),
                "chooseMethod: Wrong method specified with \"-m\" flag, please try \"-h\"\\.");
  }
  // The method number is accepted here, so the exit comes from lenSensitiveZip finding that the
  // solver list's length does not match the list it is paired with; std::nullopt with one solver
  // fails the same way.
  EXPECT_EXIT(analyzeConfluence(two, int64_t{1}, 0, false, sys), testing::ExitedWithCode(1),
              "lenSensitiveZip: lengths of lists do not match\\.");
  EXPECT_EXIT(analyzeConfluenceSeq(one, int64_t{5}, 0, false, sys), testing::ExitedWithCode(1),
              "lenSensitiveZip: lengths of lists do not match\\.");
  EXPECT_EXIT(analyzeConfluence(one, std::nullopt, 0, false, sys), testing::ExitedWithCode(1),
              "lenSensitiveZip: lengths of lists do not match\\.");
}

}  // namespace
}  // namespace varnu
