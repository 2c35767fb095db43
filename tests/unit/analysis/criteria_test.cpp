// The confluence criteria on small systems, each run as a method: their
// preconditions, the systems without critical pairs, the exact proofs (which
// fix the order of the sequences and the numbers of fresh variables), and how
// an undecided solver answer ends them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "criteria_test_support.hpp"

namespace varnu {
namespace {
using namespace criteria_test;
using Strings = std::vector<std::string>;

constexpr const char* kHeader = "(format LCTRS :logic QF_LIA)\n";

std::string ari(const std::string& decls, const std::string& rules) { return kHeader + decls + rules; }

// The queries of a dialogue: each "(push 1) ... (check-sat) (pop 1)" as the
// commands between push and check, joined by blanks; other commands as they are.
Strings queriesOf(const Strings& commands) {
  Strings out;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i] != "(push 1)") {
      out.push_back(commands[i]);
      continue;
    }
    std::string body;
    for (++i; i < commands.size() && commands[i] != "(check-sat)"; ++i) body += (body.empty() ? "" : " ") + commands[i];
    ++i;  // the pop
    out.push_back(body);
  }
  return out;
}

MethodOutcome onZ3(const ReadSystem& in, const Criterion& check) {
  auto solver = z3();
  MethodOutcome o = runOn(*solver, in, check);
  solver->forceStop();
  return o;
}

#define REQUIRE_Z3() \
  if (!haveZ3()) GTEST_SKIP() << "z3 not installed"

// ---------------------------------------------------------------------------
// Preconditions

TEST(CriterionPreconditions, ARepeatedLeftHandSideVariableStopsEveryCriterionBeforeAnySolverCommand) {
  // With and without critical pairs: nothing is computed either way.
  const Strings systems{
      ari("(fun f 2 :sort (Int Int Int))\n(fun a 0 :sort (Int))\n", "(rule (f x x) a)\n"),
      ari("(fun f 2 :sort (Int Int Int))\n(fun a 0 :sort (Int))\n(fun b 0 :sort (Int))\n",
          "(rule (f x y) b :guard (> x y))\n(rule (f x x) a)\n"),
  };
  for (const auto& text : systems) {
    ReadSystem in = readAri(text);
    for (const auto& c : allCriteria()) {
      SCOPED_TRACE(c.name);
      StandIn solver;
      MethodOutcome o = runOn(solver.get(), in, c.check);
      EXPECT_EQ(resultOf(o), CRResult::maybeConfluent()) << describe(o);
      EXPECT_EQ(solver.commands(), Strings{"(set-logic QF_LIA)"});
    }
  }
}

TEST(CriterionPreconditions, OnlyStrongClosednessAsksForLinearRightHandSides) {
  // No critical pairs; the right-hand side and the guard repeat x.
  ReadSystem in = readAri(ari("(fun f 1 :sort (Int Int))\n(fun g 2 :sort (Int Int Int))\n",
                              "(rule (f x) (g x x) :guard (and (> x 0) (< x 9)))\n"));
  // The others ask only about the overlap of the rule with itself.
  Strings othersAsk;
  for (const auto& c : allCriteria()) {
    SCOPED_TRACE(c.name);
    StandIn solver;
    MethodOutcome o = runOn(solver.get(), in, c.check);
    if (c.method == CRMethod::StronglyClosedness) {
      EXPECT_EQ(resultOf(o), CRResult::maybeConfluent()) << describe(o);
      EXPECT_EQ(solver.commands(), Strings{"(set-logic QF_LIA)"});
      continue;
    }
    EXPECT_EQ(resultOf(o), CRResult::confluent(c.method, "no critical pairs")) << describe(o);
    if (othersAsk.empty()) othersAsk = solver.commands();
    EXPECT_EQ(solver.commands(), othersAsk);
  }
  EXPECT_EQ(queriesOf(othersAsk),
            (Strings{"(set-logic QF_LIA)",
                     "(declare-fun x_0_R () Int) "
                     "(assert (and (and (> x_0_R 0) (< x_0_R 9)) (and (> x_0_R 0) (< x_0_R 9))))"}));
}

// ---------------------------------------------------------------------------
// Systems without critical pairs

TEST(CriterionWithoutCriticalPairs, EveryCriterionProvesConfluenceWithItsOwnMethod) {
  REQUIRE_Z3();
  const Strings systems{
      // no rules at all
      ari("(fun f 1 :sort (Int Int))\n", ""),
      // no overlap
      ari("(fun f 1 :sort (Int Int))\n(fun g 1 :sort (Int Int))\n",
          "(rule (f x) (g x) :guard (> x 0))\n(rule (g x) x)\n"),
      // an overlap whose joint guard the solver refutes, also with a value
      // moved into the guard
      ari("(fun f 1 :sort (Int Int))\n", "(rule (f x) 1 :guard (> x 0))\n(rule (f x) 2 :guard (< x 0))\n"),
      ari("(fun f 1 :sort (Int Int))\n", "(rule (f 0) 1)\n(rule (f x) 2 :guard (> x 0))\n"),
  };
  for (const auto& text : systems) {
    SCOPED_TRACE(text);
    ReadSystem in = readAri(text);
    for (const auto& c : allCriteria()) {
      SCOPED_TRACE(c.name);
      MethodOutcome o = onZ3(in, c.check);
      EXPECT_EQ(resultOf(o), CRResult::confluent(c.method, "no critical pairs")) << describe(o);
    }
  }
}

// ---------------------------------------------------------------------------
// Examining every pair, and undecided answers

// Two pairs 2 ≈ 1 from f that nothing closes come first; then the two pairs
// of g, 0 ≈ x and x ≈ 0 under x >= 0 and x <= 0, which only the solver can
// show trivial.
const std::string kUnclosedThenSolverPairs = ari("(fun f 1 :sort (Int Int))\n(fun g 1 :sort (Int Int))\n",
                                                 "(rule (f x) 1 :guard (> x 0))\n(rule (f x) 2 :guard (> x 0))\n"
                                                 "(rule (g x) x :guard (>= x 0))\n(rule (g x) 0 :guard (<= x 0))\n");

TEST(WeakOrthogonality, TestsEveryPairAlsoAfterOneIsNotTrivial) {
  ReadSystem in = readAri(kUnclosedThenSolverPairs);
  // Orthogonality stops at the critical pairs; weak orthogonality then tests
  // the g pairs although the f pairs (refused without a query) and the first
  // g pair (answered "sat": not valid) are not trivial.
  StandIn ortho, weak;
  EXPECT_EQ(resultOf(runOn(ortho.get(), in, criterion("orthogonality").check)), CRResult::maybeConfluent());
  EXPECT_EQ(resultOf(runOn(weak.get(), in, criterion("weak orthogonality").check)), CRResult::maybeConfluent());
  Strings cps = ortho.commands(), all = weak.commands();
  ASSERT_GE(all.size(), cps.size());
  EXPECT_EQ(Strings(all.begin(), all.begin() + cps.size()), cps);
  EXPECT_EQ(queriesOf(Strings(all.begin() + cps.size(), all.end())),
            (Strings{"(declare-fun x_2_R () Int) "
                     "(assert (and (not (=> (and (<= x_2_R 0) (>= x_2_R 0)) (= 0 x_2_R)))))",
                     "(declare-fun x_3_R () Int) "
                     "(assert (and (not (=> (and (>= x_3_R 0) (<= x_3_R 0)) (= x_3_R 0)))))"}));
}

TEST(CriterionUndecided, AnUnknownAnswerEndsTheCriterionWithItsError) {
  REQUIRE_Z3();
  ReadSystem in = readAri(kUnclosedThenSolverPairs);
  // While the critical pairs are computed: every criterion fails.
  for (const auto& c : allCriteria()) {
    SCOPED_TRACE(c.name);
    CheckAnswers solver("unknown\n");
    MethodOutcome o = runOn(solver.get(), in, c.check);
    const auto* e = std::get_if<Error>(&o);
    ASSERT_TRUE(e) << describe(o);
    EXPECT_EQ(e->kind, Error::MayError);
    EXPECT_EQ(e->message, kUndecided);
    EXPECT_EQ(queriesOf(solver.commands()).size(), 2u) << "the first query ends it";
  }
  // In the third pair, after two pairs that did not close: the triviality
  // test of 0 ≈ x_2_R is undecided. The criteria that examine pairs fail
  // instead of answering MaybeConfluent; orthogonality never gets there.
  for (const auto& c : allCriteria()) {
    SCOPED_TRACE(c.name);
    Z3UnknownWhen solver({"x_2_R", "(not (=>"});
    MethodOutcome o = runOn(solver.get(), in, c.check);
    if (c.method == CRMethod::Orthogonality) {
      EXPECT_EQ(resultOf(o), CRResult::maybeConfluent());
      EXPECT_TRUE(solver.answeredUnknown().empty());
      continue;
    }
    const auto* e = std::get_if<Error>(&o);
    ASSERT_TRUE(e) << describe(o);
    EXPECT_EQ(e->kind, Error::MayError);
    EXPECT_EQ(e->message, kUndecided);
    EXPECT_EQ(solver.answeredUnknown().size(), 1u);
  }
  // Answered, the same pairs leave every criterion undecided.
  for (const auto& c : allCriteria()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resultOf(onZ3(in, c.check)), CRResult::maybeConfluent());
  }
}

// ---------------------------------------------------------------------------
// Proofs

TEST(WeakOrthogonality, ProofNamesEveryPairWithItsTwoSidesUnderItsConstraint) {
  REQUIRE_Z3();
  // The max pairs need the solver; the f pairs have equal sides and no query.
  ReadSystem in = readAri(ari("(fun max 2 :sort (Int Int Int))\n(fun f 1 :sort (Int Int))\n(fun a 0 :sort (Int))\n",
                              "(rule (max x y) x :guard (>= x y))\n(rule (max x y) y :guard (<= x y))\n"
                              "(rule (f x) a :guard (> x 0))\n(rule (f x) a :guard (< x 5))\n"));
  EXPECT_EQ(resultOf(onZ3(in, criterion("orthogonality").check)), CRResult::maybeConfluent());
  MethodOutcome o = onZ3(in, criterion("weak orthogonality").check);
  EXPECT_EQ(resultOf(o),
            CRResult::confluent(
                CRMethod::WeakOrthogonality,
                "all critical pairs are trivial: \n"
                "* CriticalPair\n"
                "  Left rule: (max x_2_L y_3_L) -> y_3_L [(<= x_2_L y_3_L)]\n"
                "  Right rule: (max x_0_R y_1_R) -> x_0_R [(>= x_0_R y_1_R)]\n"
                "  Critical pair: y_1_R ≈ x_0_R [(and (<= x_0_R y_1_R) (>= x_0_R y_1_R))] but is trivial as "
                "y_1_R [(and (<= x_0_R y_1_R) (>= x_0_R y_1_R))] ~ x_0_R [(and (<= x_0_R y_1_R) (>= x_0_R y_1_R))]\n"
                "* CriticalPair\n"
                "  Left rule: (max x_0_L y_1_L) -> x_0_L [(>= x_0_L y_1_L)]\n"
                "  Right rule: (max x_2_R y_3_R) -> y_3_R [(<= x_2_R y_3_R)]\n"
                "  Critical pair: x_2_R ≈ y_3_R [(and (>= x_2_R y_3_R) (<= x_2_R y_3_R))] but is trivial as "
                "x_2_R [(and (>= x_2_R y_3_R) (<= x_2_R y_3_R))] ~ y_3_R [(and (>= x_2_R y_3_R) (<= x_2_R y_3_R))]\n"
                "* CriticalPair\n"
                "  Left rule: (f x_5_L) -> a [(< x_5_L 5)]\n"
                "  Right rule: (f x_4_R) -> a [(> x_4_R 0)]\n"
                "  Critical pair: a ≈ a [(and (< x_4_R 5) (> x_4_R 0))] but is trivial as "
                "a [(and (< x_4_R 5) (> x_4_R 0))] ~ a [(and (< x_4_R 5) (> x_4_R 0))]\n"
                "* CriticalPair\n"
                "  Left rule: (f x_4_L) -> a [(> x_4_L 0)]\n"
                "  Right rule: (f x_5_R) -> a [(< x_5_R 5)]\n"
                "  Critical pair: a ≈ a [(and (> x_5_R 0) (< x_5_R 5))] but is trivial as "
                "a [(and (> x_5_R 0) (< x_5_R 5))] ~ a [(and (> x_5_R 0) (< x_5_R 5))]\n"))
      << describe(o);
}

TEST(StrongClosedness, ProofShowsBothClosingSequencesWithTheirFreshVariables) {
  REQUIRE_Z3();
  ReadSystem in = readAri(ari("(fun f 1 :sort (Int Int))\n(fun g 1 :sort (Int Int))\n",
                              "(rule (f x) (g (+ x 1)) :guard (>= x 0))\n(rule (f x) (g (+ 1 x)) :guard (>= x 0))\n"));
  // Each sequence takes one calculation on each side; every calculation
  // draws a new set of calculation rules, in the order of the searches.
  MethodOutcome o = onZ3(in, criterion("strong closedness").check);
  const std::string c0 = "(>= x_0_R 0) (>= x_0_R 0)", c1 = "(>= x_1_R 0) (>= x_1_R 0)";
  EXPECT_EQ(resultOf(o), CRResult::confluent(CRMethod::StronglyClosedness,
                                             "* CriticalPair\n"
                                             "  Left rule: (f x_1_L) -> (g (+ 1 x_1_L)) [(>= x_1_L 0)]\n"
                                             "  Right rule: (f x_0_R) -> (g (+ x_0_R 1)) [(>= x_0_R 0)]\n"
                                             "  Critical pair: (g (+ 1 x_0_R)) ≈ (g (+ x_0_R 1)) [(and " +
                                                 c0 +
                                                 ")]\n"
                                                 " which reaches the trivial constrained equation\n"
                                                 "  (≈ (g (+ 1 x_0_R)) (g (+ x_0_R 1))) [(and " +
                                                 c0 +
                                                 ")]\n"
                                                 "\t-> (≈ (g ?fresh_117) (g (+ x_0_R 1))) [(and " +
                                                 c0 +
                                                 " (= ?fresh_117 (+ 1 x_0_R)))]\n"
                                                 "\t-> (≈ (g ?fresh_117) (g ?fresh_392)) [(and " +
                                                 c0 +
                                                 " (= ?fresh_117 (+ 1 x_0_R)) (= ?fresh_392 (+ x_0_R 1)))]\n"
                                                 " and the trivial constrained equation\n"
                                                 "  (≈ (g (+ 1 x_0_R)) (g (+ x_0_R 1))) [(and " +
                                                 c0 +
                                                 ")]\n"
                                                 "\t-> (≈ (g (+ 1 x_0_R)) (g ?fresh_227)) [(and " +
                                                 c0 +
                                                 " (= ?fresh_227 (+ x_0_R 1)))]\n"
                                                 "\t-> (≈ (g ?fresh_502) (g ?fresh_227)) [(and " +
                                                 c0 +
                                                 " (= ?fresh_227 (+ x_0_R 1)) (= ?fresh_502 (+ 1 x_0_R)))]\n"
                                                 "* CriticalPair\n"
                                                 "  Left rule: (f x_0_L) -> (g (+ x_0_L 1)) [(>= x_0_L 0)]\n"
                                                 "  Right rule: (f x_1_R) -> (g (+ 1 x_1_R)) [(>= x_1_R 0)]\n"
                                                 "  Critical pair: (g (+ x_1_R 1)) ≈ (g (+ 1 x_1_R)) [(and " +
                                                 c1 +
                                                 ")]\n"
                                                 " which reaches the trivial constrained equation\n"
                                                 "  (≈ (g (+ x_1_R 1)) (g (+ 1 x_1_R))) [(and " +
                                                 c1 +
                                                 ")]\n"
                                                 "\t-> (≈ (g ?fresh_557) (g (+ 1 x_1_R))) [(and " +
                                                 c1 +
                                                 " (= ?fresh_557 (+ x_1_R 1)))]\n"
                                                 "\t-> (≈ (g ?fresh_557) (g ?fresh_832)) [(and " +
                                                 c1 +
                                                 " (= ?fresh_557 (+ x_1_R 1)) (= ?fresh_832 (+ 1 x_1_R)))]\n"
                                                 " and the trivial constrained equation\n"
                                                 "  (≈ (g (+ x_1_R 1)) (g (+ 1 x_1_R))) [(and " +
                                                 c1 +
                                                 ")]\n"
                                                 "\t-> (≈ (g (+ x_1_R 1)) (g ?fresh_667)) [(and " +
                                                 c1 +
                                                 " (= ?fresh_667 (+ 1 x_1_R)))]\n"
                                                 "\t-> (≈ (g ?fresh_942) (g ?fresh_667)) [(and " +
                                                 c1 + " (= ?fresh_667 (+ 1 x_1_R)) (= ?fresh_942 (+ x_1_R 1)))]\n"))
      << describe(o);
  // One calculation on each side is more than one parallel step on the left.
  EXPECT_EQ(resultOf(onZ3(in, criterion("parallel closedness").check)), CRResult::maybeConfluent());
}

TEST(StrongClosedness, APairClosedFromOneSideOnlyIsNotClosed) {
  REQUIRE_Z3();
  struct Case {
    const char* why;
    std::string decls, rules;
  };
  const std::string consts =
      "(fun a 0 :sort (Int))\n(fun a1 0 :sort (Int))\n(fun b 0 :sort (Int))\n(fun c 0 :sort (Int))\n";
  const std::string nested =
      "(fun f 1 :sort (Int Int))\n(fun g 1 :sort (Int Int))\n(fun d 0 :sort (Int))\n"
      "(fun e 0 :sort (Int))\n(fun b 0 :sort (Int))\n(fun c 0 :sort (Int))\n";
  const std::vector<Case> cases{
      {"the root pairs a ≈ b and b ≈ a, a ->2 c <-1 b: each closes from one side, a different one",
       "(fun f 0 :sort (Int))\n" + consts, "(rule f a)\n(rule f b)\n(rule a a1)\n(rule a1 c)\n(rule b c)\n"},
      {"the one pair (f b) ≈ c, (f b) ->2 e <-1 c: closed from the left only", nested,
       "(rule (f (g x)) c)\n(rule (g x) b)\n(rule (f b) d)\n(rule d e)\n(rule c e)\n"},
      {"the one pair (f b) ≈ c, (f b) ->1 e <-2 c: closed from the right only", nested,
       "(rule (f (g x)) c)\n(rule (g x) b)\n(rule (f b) e)\n(rule c d)\n(rule d e)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    MethodOutcome o = onZ3(readAri(ari(c.decls, c.rules)), criterion("strong closedness").check);
    EXPECT_EQ(resultOf(o), CRResult::maybeConfluent()) << describe(o);
  }
  // With b -> a1 in place of b -> c, each side meets the other after one step.
  CRResult r = resultOf(onZ3(readAri(ari("(fun f 0 :sort (Int))\n" + consts,
                                         "(rule f a)\n(rule f b)\n(rule a a1)\n(rule a1 c)\n(rule b a1)\n")),
                             criterion("strong closedness").check));
  EXPECT_EQ(r.kind, CRResult::Confluent) << show(r);
}

// From f -> a0 and f -> b: a chain a0 -> a1 -> ... -> an, the step b -> an,
// and an -> a1, so that everything meets on the cycle a1 ... an.
std::string chain(int n) {
  std::string decls = "(fun f 0 :sort (Int))\n(fun b 0 :sort (Int))\n", rules = "(rule f a0)\n(rule f b)\n";
  for (int i = 0; i <= n; ++i) decls += "(fun a" + std::to_string(i) + " 0 :sort (Int))\n";
  for (int i = 0; i < n; ++i) rules += "(rule a" + std::to_string(i) + " a" + std::to_string(i + 1) + ")\n";
  rules += "(rule b a" + std::to_string(n) + ")\n(rule a" + std::to_string(n) + " a1)\n";
  return ari(decls, rules);
}

TEST(StrongClosedness, FiveStepsOnOneSideThenOneOnTheOther) {
  REQUIRE_Z3();
  // a0 ≈ b closes from the left only by a0 ->5 a5 <- b.
  CRResult r = resultOf(onZ3(readAri(chain(5)), criterion("strong closedness").check));
  ASSERT_EQ(r.kind, CRResult::Confluent) << show(r);
  const std::string entry = "  Critical pair: a0 ≈ b\n which reaches the trivial constrained equation\n  ";
  auto at = r.proof.find(entry);
  ASSERT_NE(at, std::string::npos) << r.proof;
  std::string leftFirst = r.proof.substr(at + entry.size());
  leftFirst = leftFirst.substr(0, leftFirst.find("\n and the"));
  EXPECT_EQ(leftFirst,
            "(≈ a0 b) []\n\t-> (≈ a1 b) []\n\t-> (≈ a2 b) []\n\t-> (≈ a3 b) []\n\t-> (≈ a4 b) []\n\t-> (≈ a5 b) []"
            "\n\t-> (≈ a5 a5) []");
  // One link more and a0 needs six steps.
  EXPECT_EQ(resultOf(onZ3(readAri(chain(6)), criterion("strong closedness").check)), CRResult::maybeConfluent());
}

TEST(ParallelClosedness, ProofShowsTheOneParallelStepOnTheLeftSide) {
  REQUIRE_Z3();
  // An overlap below the root, closed by one step; the max pairs are trivial
  // already and close with no step at all.
  ReadSystem in =
      readAri(ari("(fun f 1 :sort (Int Int))\n(fun g 1 :sort (Int Int))\n(fun a 0 :sort (Int))\n"
                  "(fun b 0 :sort (Int))\n(fun max 2 :sort (Int Int Int))\n",
                  "(rule (f (g x)) a :guard (> x 0))\n(rule (g x) b)\n(rule (f b) a)\n"
                  "(rule (max x y) x :guard (>= x y))\n(rule (max x y) y :guard (<= x y))\n"));
  const std::string maxC2 = "(and (<= x_2_R y_3_R) (>= x_2_R y_3_R))",
                    maxC4 = "(and (>= x_4_R y_5_R) (<= x_4_R y_5_R))";
  const std::string proof =
      "* CriticalPair\n"
      "  Left rule: (g x_1_L) -> b\n"
      "  Right rule: (f (g x_0_R)) -> a [(> x_0_R 0)]\n"
      "  Critical pair: (f b) ≈ a [(> x_0_R 0)]\n"
      " which reaches the trivial constrained equation\n"
      "  (≈ (f b) a) [(> x_0_R 0)]\n"
      "\t-||-> (≈ a a) [(> x_0_R 0)]\n"
      "* CriticalPair\n"
      "  Left rule: (max x_4_L y_5_L) -> y_5_L [(<= x_4_L y_5_L)]\n"
      "  Right rule: (max x_2_R y_3_R) -> x_2_R [(>= x_2_R y_3_R)]\n"
      "  Critical pair: y_3_R ≈ x_2_R [" +
      maxC2 +
      "]\n"
      " which reaches the trivial constrained equation\n"
      "  (≈ y_3_R x_2_R) [" +
      maxC2 +
      "]\n"
      "* CriticalPair\n"
      "  Left rule: (max x_2_L y_3_L) -> x_2_L [(>= x_2_L y_3_L)]\n"
      "  Right rule: (max x_4_R y_5_R) -> y_5_R [(<= x_4_R y_5_R)]\n"
      "  Critical pair: x_4_R ≈ y_5_R [" +
      maxC4 +
      "]\n"
      " which reaches the trivial constrained equation\n"
      "  (≈ x_4_R y_5_R) [" +
      maxC4 + "]\n";
  // The almost variants close these pairs the same way: the root pairs with
  // no step on either side.
  for (const char* name : {"parallel closedness", "almost parallel closedness", "almost parallel closedness (H)"}) {
    SCOPED_TRACE(name);
    MethodOutcome o = onZ3(in, criterion(name).check);
    EXPECT_EQ(resultOf(o), CRResult::confluent(criterion(name).method, proof)) << describe(o);
  }
}

// f -> a | g(x) at the root, g(x) -> a: the pair a ≈ (g x) closes only by a
// step on its right side.
const std::string kRightStepOnly = ari("(fun f 1 :sort (Int Int))\n(fun g 1 :sort (Int Int))\n(fun a 0 :sort (Int))\n",
                                       "(rule (f x) a)\n(rule (f x) (g x))\n(rule (g x) a)\n");

TEST(AlmostParallelClosedness, ARootPairClosedByARightStep) {
  REQUIRE_Z3();
  ReadSystem in = readAri(kRightStepOnly);
  EXPECT_EQ(resultOf(onZ3(in, criterion("parallel closedness").check)), CRResult::maybeConfluent());
  // (g x) ≈ a closes by a left step; a ≈ (g x) by no left step and one
  // right step.
  const std::string proof =
      "* CriticalPair\n"
      "  Left rule: (f x_1_L) -> (g x_1_L)\n"
      "  Right rule: (f x_0_R) -> a\n"
      "  Critical pair: (g x_0_R) ≈ a\n"
      " which reaches the trivial constrained equation\n"
      "  (≈ (g x_0_R) a) []\n"
      "\t-||-> (≈ a a) []\n"
      "* CriticalPair\n"
      "  Left rule: (f x_0_L) -> a\n"
      "  Right rule: (f x_1_R) -> (g x_1_R)\n"
      "  Critical pair: a ≈ (g x_1_R)\n"
      " which reaches the trivial constrained equation\n"
      "  (≈ a (g x_1_R)) []\n"
      "\t-||-> (≈ a a) []\n";
  for (const char* name : {"almost parallel closedness", "almost parallel closedness (H)"}) {
    SCOPED_TRACE(name);
    MethodOutcome o = onZ3(in, criterion(name).check);
    EXPECT_EQ(resultOf(o), CRResult::confluent(CRMethod::AlmostParallelClosedness, proof)) << describe(o);
  }
}

TEST(AlmostParallelClosedness, APairBelowTheRootMustCloseOnItsLeftSide) {
  REQUIRE_Z3();
  // The overlap of g(x) -> b inside f(g(x)) -> a gives (f b) ≈ a, which only
  // the step a -> (f b) on its right side closes: a right step counts for
  // root pairs only. Strong closedness accepts it.
  ReadSystem in =
      readAri(ari("(fun f 1 :sort (Int Int))\n(fun g 1 :sort (Int Int))\n(fun a 0 :sort (Int))\n"
                  "(fun b 0 :sort (Int))\n",
                  "(rule (f (g x)) a)\n(rule (g x) b)\n(rule a (f b))\n"));
  for (const char* name : {"parallel closedness", "almost parallel closedness", "almost parallel closedness (H)"}) {
    SCOPED_TRACE(name);
    MethodOutcome o = onZ3(in, criterion(name).check);
    EXPECT_EQ(resultOf(o), CRResult::maybeConfluent()) << describe(o);
  }
  EXPECT_EQ(resultOf(onZ3(in, criterion("strong closedness").check)).kind, CRResult::Confluent);
}

TEST(AlmostParallelClosedness, OnlyTheHVariantTakesSeveralRightSteps) {
  REQUIRE_Z3();
  // The cycle c0 -> c1 -> c2 -> c3 -> c0 entered at c0 and c2: either side
  // needs two steps to reach the other.
  ReadSystem in =
      readAri(ari("(fun f 0 :sort (Int))\n(fun c0 0 :sort (Int))\n(fun c1 0 :sort (Int))\n"
                  "(fun c2 0 :sort (Int))\n(fun c3 0 :sort (Int))\n",
                  "(rule f c0)\n(rule f c2)\n(rule c0 c1)\n(rule c1 c2)\n(rule c2 c3)\n(rule c3 c0)\n"));
  EXPECT_EQ(resultOf(onZ3(in, criterion("parallel closedness").check)), CRResult::maybeConfluent());
  EXPECT_EQ(resultOf(onZ3(in, criterion("almost parallel closedness").check)), CRResult::maybeConfluent());
  MethodOutcome o = onZ3(in, criterion("almost parallel closedness (H)").check);
  EXPECT_EQ(resultOf(o), CRResult::confluent(CRMethod::AlmostParallelClosedness,
                                             "* CriticalPair\n"
                                             "  Left rule: f -> c2\n"
                                             "  Right rule: f -> c0\n"
                                             "  Critical pair: c2 ≈ c0\n"
                                             " which reaches the trivial constrained equation\n"
                                             "  (≈ c2 c0) []\n"
                                             "\t-||-> (≈ c2 c1) []\n"
                                             "\t-||-> (≈ c2 c2) []\n"
                                             "* CriticalPair\n"
                                             "  Left rule: f -> c0\n"
                                             "  Right rule: f -> c2\n"
                                             "  Critical pair: c0 ≈ c2\n"
                                             " which reaches the trivial constrained equation\n"
                                             "  (≈ c0 c2) []\n"
                                             "\t-||-> (≈ c0 c3) []\n"
                                             "\t-||-> (≈ c0 c0) []\n"))
      << describe(o);
}

}  // namespace
}  // namespace varnu
