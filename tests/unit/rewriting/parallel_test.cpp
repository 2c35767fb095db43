// Parallel rewrite steps: the step list and its order, root steps asked for
// every node in pre-order (queries and fresh numbers), steps at a position,
// and the stages of up to n parallel steps.
#include <gtest/gtest.h>

#include "rewriting/parallel.hpp"
#include "rewriting_test_support.hpp"

namespace varnu {
namespace {
using namespace test;

using Strings = std::vector<std::string>;

const STerm x = v("x", 0), y = v("y", 1), z = v("z", 2);
const STerm a = c("a"), b = c("b");

STerm h3(STerm p, STerm q, STerm r) {
  return app(userSym("h", {Int, Int, Int}, Int), {std::move(p), std::move(q), std::move(r)});
}

// A rule that matches nowhere in these tests: every node costs one query.
const SRule nowhere = createRule(f1("q", v("w", 3)), v("w", 3), {});

TEST(ParallelStep, StepListsWithoutRootSteps) {
  SSys sys = intSystem({nowhere});
  const std::string cz = "[(> z_2 0)]";
  struct Case {
    STerm t;
    Strings list;
    std::size_t nodes;
  };
  const Case cases[] = {
      {x, {"x_0 " + cz}, 1},
      {a, {"a " + cz, "a []"}, 1},
      {f2("f", a, b),
       {"(f a b) " + cz, "(f a b) [(and (> z_2 0) (> z_2 0))]", "(f a b) " + cz, "(f a b) " + cz, "(f a b) []"},
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toSExpr(c.t));
    Strings list;
    Dialogue d = talk("", 0, [&](Analysis& an) {
      list = show(parallelRewriteStepPrime(an, sys, cterm(c.t, {gt(z, num(0))})).toVector());
    });
    EXPECT_EQ(list, c.list);
    EXPECT_EQ(d.queries(), Strings(c.nodes, "(declare-fun z_2 () Int) (assert (and (> z_2 0)))"));
    EXPECT_EQ(d.counter, static_cast<int64_t>(3 * c.nodes)) << "one set of calculation rules per node";
  }
}

TEST(ParallelStep, RootStepsFirstThenCombinationsOfTheArguments) {
  // 1 + x under x > 0: the root calculation uses the rules made for the root
  // (?fresh_2); the nodes 1 and x come after it.
  SSys sys = intSystem({});
  Strings list;
  Dialogue d = talk("", 0, [&](Analysis& an) {
    list = show(parallelRewriteStepPrime(an, sys, cterm(plus(num(1), x), {gt(x, num(0))})).toVector());
  });
  EXPECT_EQ(list, (Strings{"(+ 1 x_0) [(> x_0 0)]", "?fresh_2 [(and (> x_0 0) (= ?fresh_2 (+ 1 x_0)))]",
                           "(+ 1 x_0) [(and (> x_0 0) (> x_0 0))]", "(+ 1 x_0) [(> x_0 0)]"}));
  EXPECT_EQ(d.counter, 9);
  EXPECT_EQ(d.text(), "");

  // (1 + 2) + (3 + 4): seven nodes in pre-order, so the sums at [0] and [1]
  // get ?fresh_5 and ?fresh_14; six elements for each argument, the first
  // argument varying slowest.
  ParallelStep<FId, VId> step;
  d = talk("", 0, [&](Analysis& an) { step = parallelRewriteStepPrime(an, sys, cterm(plus(plus(num(1), num(2)), plus(num(3), num(4))))); });
  EXPECT_EQ(d.counter, 21);
  ASSERT_EQ(step.size(), 37u);
  EXPECT_EQ(show(step[0]), "(+ (+ 1 2) (+ 3 4)) []");
  EXPECT_EQ(show(step[2]), "(+ (+ 1 2) ?fresh_14) [(= ?fresh_14 (+ 3 4))]");
  EXPECT_EQ(show(step[7]), "(+ ?fresh_5 (+ 3 4)) [(= ?fresh_5 (+ 1 2))]");
  EXPECT_EQ(show(step[8]), "(+ ?fresh_5 ?fresh_14) [(and (= ?fresh_5 (+ 1 2)) (= ?fresh_14 (+ 3 4)))]");
  EXPECT_EQ(show(step[36]), "(+ (+ 1 2) (+ 3 4)) []");
}

// The step list computed the plain way: every list built in full.
std::vector<SCTerm> referenceStep(Analysis& an, const SSys& sys, const STerm& t, const SConstraint& c) {
  std::vector<SCTerm> out{SCTerm{t, c}};
  for (auto& r : rewriteRoot(an, sys, t, c)) out.push_back(r);
  if (t.isVar()) return out;
  std::vector<std::vector<SCTerm>> lists;
  for (const auto& arg : t.args()) lists.push_back(referenceStep(an, sys, arg, c));
  std::vector<std::size_t> pick(lists.size(), 0);
  while (true) {
    std::vector<STerm> args;
    std::vector<SConstraint> parts;
    for (std::size_t i = 0; i < lists.size(); ++i) {
      args.push_back(lists[i][pick[i]].term);
      parts.push_back(lists[i][pick[i]].constraint);
    }
    out.push_back(SCTerm{STerm::Fun(t.root(), args), SConstraint::concat(parts)});
    std::size_t i = lists.size();
    while (i > 0 && ++pick[i - 1] == lists[i - 1].size()) pick[--i] = 0;
    if (i == 0) break;
  }
  return out;
}

TEST(ParallelStep, AgreesWithTheStepListBuiltInFull) {
  // h(1 + x, a, x + (2 + y)) with a -> b: lists of 4, 3 and 5 elements below
  // the root, a root rule step at a, calculations at the sums of admissible
  // arguments.
  SSys sys = intSystem({createRule(a, b, {})});
  SCTerm t = cterm(h3(plus(num(1), x), a, plus(x, plus(num(2), y))), {gt(x, y)});
  // One query per node; node a (the fifth) also has its implication proved.
  const std::string answers = "sat\nsat\nsat\nsat\nsat\nunsat\n";
  Strings expected, actual;
  Dialogue ref = talk(answers, 40, [&](Analysis& an) { expected = show(referenceStep(an, sys, t.term, t.constraint)); });
  Dialogue got = talk(answers, 40, [&](Analysis& an) { actual = show(parallelRewriteStepPrime(an, sys, t).toVector()); });
  ASSERT_EQ(expected.size(), 1u + 4 * 3 * 5);
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(got.queries(), ref.queries());
  EXPECT_EQ(got.queries().size(), 11u);
  EXPECT_EQ(got.counter, 40 + 3 * 10);
  EXPECT_EQ(got.counter, ref.counter);
}

TEST(ParallelStep, AtAPosition) {
  SSys sys = intSystem({});
  SCTerm eq = cterm(consEq(a, plus(num(1), x)), {gt(x, num(0))});
  Strings list;
  Dialogue d = talk("", 0, [&](Analysis& an) { list = show(parallelRewriteStep(an, sys, Position{1}, eq).toVector()); });
  EXPECT_EQ(list, (Strings{"(\u2248 a (+ 1 x_0)) [(> x_0 0)]",
                           "(\u2248 a ?fresh_2) [(and (> x_0 0) (= ?fresh_2 (+ 1 x_0)))]",
                           "(\u2248 a (+ 1 x_0)) [(and (> x_0 0) (> x_0 0))]", "(\u2248 a (+ 1 x_0)) [(> x_0 0)]"}));
  EXPECT_EQ(d.counter, 9) << "only the nodes below the position are stepped";

  // No position means the root.
  Strings root, prime;
  talk("", 0, [&](Analysis& an) { root = show(parallelRewriteStep(an, sys, std::nullopt, eq).toVector()); });
  talk("", 0, [&](Analysis& an) { prime = show(parallelRewriteStepPrime(an, sys, eq).toVector()); });
  EXPECT_EQ(root, prime);
  EXPECT_EQ(root.size(), 1u + 2 * 4);
}

TEST(ParallelStep, APositionThatDoesNotExistHasNoStepsAndAsksNothing) {
  SSys sys = intSystem({nowhere});
  SCTerm eq = cterm(consEq(x, a), {gt(x, num(0))});
  const Position missing[] = {{2}, {-1}, {0, 0}, {1, 0}, {1, 0, 5}};
  for (const auto& p : missing) {
    std::size_t size = 99;
    std::vector<SSeq> seqs;
    Dialogue d = talk("", 5, [&](Analysis& an) {
      size = parallelRewriteStep(an, sys, p, eq).size();
      seqs = parallelRewriteStepNSeq(an, 3, p, sys, eq).toVector(an);
    });
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(show(seqs), Strings{"(\u2248 x_0 a) [(> x_0 0)]"}) << "the start has no successors";
    EXPECT_EQ(d.text(), "");
    EXPECT_EQ(d.counter, 5);
  }
}

TEST(ParallelStep, AnErrorEndsTheWalkOverTheNodes) {
  // h(a, g(b), c): the nodes are h(...), a, g(b), b and c; "unknown" at b.
  SSys sys = intSystem({nowhere});
  Dialogue d = talk("sat\nsat\nsat\nunknown\n", 0, [&](Analysis& an) {
    parallelRewriteStepPrime(an, sys, cterm(h3(a, f1("g", b), c("c"))));
    ADD_FAILURE() << "a partial step list was returned";
  });
  ASSERT_TRUE(d.error);
  EXPECT_EQ(d.error->kind, Error::MayError);
  EXPECT_EQ(d.error->message, kUndecided);
  EXPECT_EQ(d.queries().size(), 4u) << "c is never visited";
  EXPECT_EQ(d.counter, 12);
}

// ---------------------------------------------------------------------------
// Up to n parallel steps

TEST(ParallelSteps, CountZeroOrBelowIsTheStartAlone) {
  SSys sys = intSystem({nowhere});
  for (int64_t n : {0, -2}) {
    std::vector<SSeq> seqs;
    std::vector<SCTerm> terms;
    Dialogue d = talk("", 4, [&](Analysis& an) {
      seqs = parallelRewriteStepNSeq(an, n, std::nullopt, sys, cterm(f1("f", x), {gt(x, num(0))})).toVector(an);
      terms = parallelRewriteStepN(an, n, std::nullopt, sys, f1("f", x), SConstraint({gt(x, num(0))}));
    });
    EXPECT_EQ(show(seqs), Strings{"(f x_0) [(> x_0 0)]"});
    EXPECT_EQ(show(terms), Strings{"(f x_0) [(> x_0 0)]"});
    EXPECT_EQ(d.text(), "");
    EXPECT_EQ(d.counter, 4);
  }
}

TEST(ParallelSteps, OneStepOnTheLeftSideOfAnEquation) {
  SSys sys = intSystem({});
  const std::string e = "(\u2248 (+ 1 x_0) a) [(> x_0 0)]";
  std::vector<SSeq> seqs;
  talk("", 0, [&](Analysis& an) {
    seqs = parallelRewriteStepNSeq(an, 1, Position{0}, sys, cterm(consEq(plus(num(1), x), a), {gt(x, num(0))})).toVector(an);
  });
  EXPECT_EQ(show(seqs), (Strings{e, e + " ; " + e,
                                 e + " ; (\u2248 ?fresh_2 a) [(and (> x_0 0) (= ?fresh_2 (+ 1 x_0)))]",
                                 e + " ; (\u2248 (+ 1 x_0) a) [(and (> x_0 0) (> x_0 0))]", e + " ; " + e}));
}

TEST(ParallelSteps, StagesExtendEachSequenceFromItsNewestElement) {
  // a ≈ b at [0]: the step list of a is (a, c), (a, []).
  SSys sys = intSystem({nowhere});
  const std::string e = "(\u2248 a b) [(> x_0 0)]", e0 = "(\u2248 a b) []";
  const Strings queries{"(declare-fun x_0 () Int) (assert (and (> x_0 0)))",
                        "(declare-fun x_0 () Int) (assert (and (> x_0 0)))", "(assert true)"};
  std::vector<SSeq> seqs;
  Dialogue d = talk("", 0, [&](Analysis& an) {
    seqs = parallelRewriteStepNSeq(an, 2, Position{0}, sys, cterm(consEq(a, b), {gt(x, num(0))})).toVector(an);
  });
  EXPECT_EQ(show(seqs), (Strings{e, e + " ; " + e, e + " ; " + e0, e + " ; " + e + " ; " + e,
                                 e + " ; " + e + " ; " + e0, e + " ; " + e0 + " ; " + e0, e + " ; " + e0 + " ; " + e0}));
  EXPECT_EQ(d.queries(), queries) << "stage 0 stepped once, each of the two elements of stage 1 once";
  EXPECT_EQ(d.counter, 9);

  std::vector<SCTerm> terms;
  d = talk("", 0, [&](Analysis& an) {
    terms = parallelRewriteStepN(an, 2, Position{0}, sys, consEq(a, b), SConstraint({gt(x, num(0))}));
  });
  EXPECT_EQ(show(terms), (Strings{e, e, e0, e, e0, e0, e0}));
  EXPECT_EQ(d.queries(), queries);
  EXPECT_EQ(d.counter, 9);
}

TEST(ParallelSteps, VisitingStopsWhenAsked) {
  SSys sys = intSystem({nowhere});
  talk("", 0, [&](Analysis& an) {
    auto seqs = parallelRewriteStepNSeq(an, 2, Position{0}, sys, cterm(consEq(a, b), {gt(x, num(0))}));
    int visited = 0;
    EXPECT_TRUE(seqs.forEach(an, [&](const SSeq& s) { return ++visited == 5 && seqLength(s) == 3; }));
    EXPECT_EQ(visited, 5);
    visited = 0;
    EXPECT_FALSE(seqs.forEach(an, [&](const SSeq&) { return ++visited > 100; }));
    EXPECT_EQ(visited, 7);
  });
}

}  // namespace
}  // namespace varnu
