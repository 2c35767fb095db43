// The non-confluence test: the proof of a refutation, and the cases where it
// must hold back -- a normal-form query the solver leaves open, normal forms
// whose variables no constraint pins, an error in any pair. The fixtures of
// soundness_test.cpp hold the systems it must not refute.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "criteria_test_support.hpp"

namespace varnu {
namespace {
using namespace criteria_test;
using Strings = std::vector<std::string>;

MethodOutcome onZ3(const ReadSystem& in) {
  auto solver = z3();
  MethodOutcome o = runOn(*solver, in, nonConfluence());
  solver->forceStop();
  return o;
}

#define REQUIRE_Z3() \
  if (!haveZ3()) GTEST_SKIP() << "z3 not installed"

TEST(NonConfluence, ProofNamesThePairAndTheTwoNormalForms) {
  REQUIRE_Z3();
  // f(0) -> 1 has its value moved into the guard: the fresh variable carries
  // its side in the pair but not in the normal forms. No line feed at the end.
  ReadSystem in = readAriPath(analysisFixture("soundness/nonconfluent/value-in-lhs.ari"));
  MethodOutcome o = onZ3(in);
  EXPECT_EQ(resultOf(o), CRResult::nonConfluent(NCRMethod::TwoDifferentNFs,
                                                "CriticalPair\n"
                                                "  Left rule: (f x_0_L) -> 2 [(<= x_0_L 0)]\n"
                                                "  Right rule: (f ?fresh_1_R) -> 1 [(= ?fresh_1_R 0)]\n"
                                                "  Critical pair: 2 ≈ 1 [(and (<= ?fresh_1_R 0) (= ?fresh_1_R 0))]\n"
                                                "which consists of two normal forms "
                                                "2 [(and (<= ?fresh_1 0) (= ?fresh_1 0))] and "
                                                "1 [(and (<= ?fresh_1 0) (= ?fresh_1 0))]"))
      << describe(o);
}

// g(x) and k(x) under x > 0: normal forms only because the guards x < 0 of
// their rules fail, which the solver has to tell.
const std::string kGuardedNormalForms =
    "(format LCTRS :logic QF_LIA)\n(fun f 1 :sort (Int Int))\n(fun g 1 :sort (Int Int))\n"
    "(fun k 1 :sort (Int Int))\n(fun a 0 :sort (Int))\n"
    "(rule (f x) (g x) :guard (> x 0))\n(rule (f x) (k x) :guard (> x 0))\n"
    "(rule (g x) a :guard (< x 0))\n(rule (k x) a :guard (< x 0))\n";

TEST(NonConfluence, ANormalFormNeedsEveryRuleRefutedByTheSolver) {
  REQUIRE_Z3();
  ReadSystem in = readAri(kGuardedNormalForms);
  MethodOutcome o = onZ3(in);
  EXPECT_EQ(resultOf(o),
            CRResult::nonConfluent(NCRMethod::TwoDifferentNFs,
                                   "CriticalPair\n"
                                   "  Left rule: (f x_1_L) -> (k x_1_L) [(> x_1_L 0)]\n"
                                   "  Right rule: (f x_0_R) -> (g x_0_R) [(> x_0_R 0)]\n"
                                   "  Critical pair: (k x_0_R) ≈ (g x_0_R) [(and (> x_0_R 0) (> x_0_R 0))]\n"
                                   "which consists of two normal forms (k x_0_R) [(and (> x_0_R 0) (> x_0_R 0))] and "
                                   "(g x_0_R) [(and (> x_0_R 0) (> x_0_R 0))]"))
      << describe(o);

  // The same normal-form queries left open ("unknown"): no normal forms, no
  // refutation, and no error either.
  Z3UnknownWhen solver({"(assert (and (and (< "});
  o = runOn(solver.get(), in, nonConfluence());
  EXPECT_EQ(resultOf(o), CRResult::maybeConfluent()) << describe(o);
  EXPECT_EQ(solver.answeredUnknown().size(), 4u) << "g and k, in both pairs";

  // Normal forms, but whether some instance of their joint constraint exists
  // is left open: no witness either.
  Z3UnknownWhen open({"(assert (and (and (and (> "});
  o = runOn(open.get(), in, nonConfluence());
  EXPECT_EQ(resultOf(o), CRResult::maybeConfluent()) << describe(o);
  EXPECT_EQ(open.answeredUnknown().size(), 2u) << "one candidate in each pair";
}

TEST(NonConfluence, WitnessesAndTheirAbsence) {
  REQUIRE_Z3();
  struct Case {
    const char* why;
    std::string system;
    CRResult::Kind expected;
  };
  const std::string header = "(format LCTRS :logic QF_LIA)\n(fun f 1 :sort (Int Int))\n(fun g 1 :sort (Int Int))\n";
  const std::vector<Case> cases{
      {"the pair's sides differ wherever x > 0 and x != 1",
       header + "(rule (f x) x :guard (> x 0))\n(rule (f x) 1 :guard (> x 0))\n", CRResult::NonConfluent},
      {"(+ x 1) calculates to 1 wherever x = 0: not trivial as it stands, but not different either",
       header + "(rule (f x) (+ x 1) :guard (= x 0))\n(rule (f x) 1 :guard (= x 0))\n", CRResult::MaybeConfluent},
      {"a variable against a symbol of the system: never equal",
       header + "(fun a 0 :sort (Int))\n"
                "(rule (f x) x :guard (> x 0))\n(rule (f x) a :guard (> x 0))\n",
       CRResult::NonConfluent},
      {"(g y) and (g y') with y, y' in no constraint: not pinned, so no witness, although a -> (g 0) and a -> (g 1)",
       header + "(fun a 0 :sort (Int))\n(rule a (g y))\n", CRResult::MaybeConfluent},
      {"all pairs trivial", header + "(rule (f x) x :guard (= x 1))\n(rule (f x) 1 :guard (= x 1))\n",
       CRResult::MaybeConfluent},
      {"no critical pairs", header + "(rule (f x) (g x))\n", CRResult::MaybeConfluent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    MethodOutcome o = onZ3(readAri(c.system));
    EXPECT_EQ(resultOf(o).kind, c.expected) << describe(o);
  }
}

TEST(NonConfluence, TrivialPairsEndTheSearchBeforeAnyRewriting) {
  REQUIRE_Z3();
  // The max pairs are trivial: the test asks what weak orthogonality asks.
  ReadSystem in = readAriPath(analysisFixture("soundness/confluent/max.ari"));
  // What is sent to a solver that logs its dialogue on standard output.
  auto dialogue = [&](const Criterion& check, CRResult::Kind expected) {
    MethodOutcome o;
    std::string out = testing_support::capturingStdout([&] {
      auto solver = chooseSolver(10, true, ExtSolver::Z3);
      o = runOn(*solver, in, check);
      solver->forceStop();
    });
    EXPECT_EQ(resultOf(o).kind, expected) << describe(o);
    Strings sent;
    for (std::size_t at = 0; (at = out.find("[send->] ", at)) != std::string::npos;) {
      auto end = out.find('\n', at);
      sent.push_back(out.substr(at, end - at));
      at = end;
    }
    return sent;
  };
  Strings nc = dialogue(nonConfluence(), CRResult::MaybeConfluent);
  Strings weak = dialogue(criterion("weak orthogonality").check, CRResult::Confluent);
  EXPECT_EQ(nc, weak);
  EXPECT_FALSE(nc.empty());
}

TEST(NonConfluence, AnErrorInALaterPairOutweighsAnEarlierWitness) {
  REQUIRE_Z3();
  // The f pairs 2 ≈ 1 refute the system; the g pair 0 ≈ (h x) comes later,
  // and its rewriting asks whether x >= 0 implies the guard x < 5 of h.
  ReadSystem in = readAri(
      "(format LCTRS :logic QF_LIA)\n(fun f 1 :sort (Int Int))\n(fun g 1 :sort (Int Int))\n(fun h 1 :sort (Int Int))\n"
      "(rule (f x) 1 :guard (> x 0))\n(rule (f x) 2 :guard (> x 0))\n"
      "(rule (g x) (h x) :guard (>= x 0))\n(rule (g x) 0 :guard (>= x 0))\n(rule (h x) x :guard (< x 5))\n");
  EXPECT_EQ(resultOf(onZ3(in)).kind, CRResult::NonConfluent);
  Z3UnknownWhen solver({"(not (=> (and (>= x_2_R 0) (>= x_2_R 0)) (< x_2_R 5)))"});
  MethodOutcome o = runOn(solver.get(), in, nonConfluence());
  const auto* e = std::get_if<Error>(&o);
  ASSERT_TRUE(e) << describe(o);
  EXPECT_EQ(e->kind, Error::MayError);
  EXPECT_EQ(e->message, kUndecided);
  EXPECT_EQ(solver.answeredUnknown().size(), 1u);
}

TEST(NonConfluence, TheRunnerOnASolverOfItsOwn) {
  REQUIRE_Z3();
  ReadSystem refuted = readAriPath(analysisFixture("soundness/nonconfluent/overlapping-guards.ari"));
  ReadSystem joinable = readAriPath(analysisFixture("soundness/confluent/commuted-sum.ari"));
  EXPECT_EQ(nonCrMethods(refuted.system()).size(), 1u);
  EXPECT_EQ(isNotConfluent(ExtSolver::Z3, 5, refuted.counter, false, refuted.system()).kind, CRResult::NonConfluent);
  EXPECT_EQ(isNotConfluent(ExtSolver::Z3, 5, joinable.counter, false, joinable.system()), CRResult::maybeConfluent());

  const MethodOutcome undecided = Error{Error::MayError, "x"};
  EXPECT_TRUE(isNonCR(CRResult::nonConfluent(NCRMethod::TwoDifferentNFs, "p")));
  EXPECT_FALSE(isNonCR(CRResult::confluent(CRMethod::Orthogonality, "p")));
  EXPECT_FALSE(isNonCR(CRResult::maybeConfluent()));
  EXPECT_FALSE(isNonCR(undecided));
}

}  // namespace
}  // namespace varnu
