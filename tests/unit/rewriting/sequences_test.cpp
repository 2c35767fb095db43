// Bounded rewrite searches: the order of stages and of the sequences within a
// stage, the queries, where the calculation rules are made (visible in the
// fresh numbers and the counter), and failures.
#include <gtest/gtest.h>

#include "rewriting/sequences.hpp"
#include "rewriting_test_support.hpp"

namespace varnu {
namespace {
using namespace test;

using Strings = std::vector<std::string>;

const STerm x = v("x", 0), y = v("y", 1), z = v("z", 2);
const STerm onePlusTwo = plus(num(1), num(2));

Strings newest(const std::vector<SSeq>& seqs) {
  Strings out;
  for (const auto& s : seqs) out.push_back(show(s->newest));
  return out;
}

// A system in which, from s = S(1 + 2) under the empty constraint, the rule
// steps and calculation steps have this shape:
//   rule steps:        s -> a, b      a -> a1     b -> none     k -> k1
//   calculation steps: s -> k         a -> none   b -> b1       k -> none
// with a = A, b = B(1 + 2), k = S(y) [y = 1 + 2], a1 = A1, k1 = K, b1 = B(y').
SSys lettersSystem() {
  return intSystem({createRule(f1("S", onePlusTwo), c("A"), {}),
                    createRule(f1("S", onePlusTwo), f1("B", onePlusTwo), {}),
                    createRule(c("A"), c("A1"), {}),
                    createRule(f1("S", x), c("K"), {gt(x, num(0))})});
}

const std::string T = "(assert true)";
const std::string V = "(assert (and (not (=> true true))))";
const std::string kSat = "(declare-fun ?fresh_2 () Int) (assert (and (= ?fresh_2 (+ 1 2))))";
const std::string kValid = "(declare-fun ?fresh_2 () Int) (assert (and (not (=> (= ?fresh_2 (+ 1 2)) (> ?fresh_2 0)))))";
// ruleRed on s; then on a, b and k.
const Strings lettersQueries{T, V, T, V, T, T, /**/ T, T, T, V, T, /**/ T, T, T, T, /**/ kSat, kSat, kSat, kSat, kValid};
const char* const lettersAnswers =
    "sat\nunsat\nsat\nunsat\nsat\nsat\n"
    "sat\nsat\nsat\nunsat\nsat\n"
    "sat\nsat\nsat\nsat\n"
    "sat\nsat\nsat\nsat\nunsat\n";

TEST(RewriteNSeq, StagesRuleExtensionsThenCalculationExtensions) {
  SSys sys = lettersSystem();
  std::vector<SSeq> seqs;
  Dialogue d = talk(lettersAnswers, 0, [&](Analysis& a) { seqs = rewriteNSeq(a, 2, std::nullopt, sys, f1("S", onePlusTwo), {}); });
  const std::string s = "(S (+ 1 2)) []", k = "(S ?fresh_2) [(= ?fresh_2 (+ 1 2))]";
  EXPECT_EQ(show(seqs), (Strings{s,
                                 s + " ; A []",
                                 s + " ; (B (+ 1 2)) []",
                                 s + " ; " + k,
                                 s + " ; A [] ; A1 []",
                                 s + " ; " + k + " ; K [(= ?fresh_2 (+ 1 2))]",
                                 s + " ; (B (+ 1 2)) [] ; (B ?fresh_8) [(= ?fresh_8 (+ 1 2))]"}));
  EXPECT_EQ(d.queries(), lettersQueries);
  // One set of calculation rules after the rule pass of stage 0 (?fresh_2),
  // then one for each of a, b and k (b's is the second: ?fresh_8).
  EXPECT_EQ(d.counter, 12);
  EXPECT_FALSE(d.error);
  // Sequences share their older part with the sequence they extend.
  EXPECT_EQ(seqs[4]->older, seqs[1]);
  EXPECT_EQ(seqs[1]->older, seqs[0]);
}

TEST(RewriteN, SameStagesOneSetOfCalculationRulesPerStage) {
  SSys sys = lettersSystem();
  std::vector<SCTerm> terms;
  Dialogue d = talk(lettersAnswers, 0, [&](Analysis& a) { terms = rewriteN(a, 2, std::nullopt, sys, f1("S", onePlusTwo), {}); });
  EXPECT_EQ(show(terms), (Strings{"(S (+ 1 2)) []", "A []", "(B (+ 1 2)) []", "(S ?fresh_2) [(= ?fresh_2 (+ 1 2))]",
                                  "A1 []", "K [(= ?fresh_2 (+ 1 2))]", "(B ?fresh_5) [(= ?fresh_5 (+ 1 2))]"}));
  EXPECT_EQ(d.queries(), lettersQueries);
  EXPECT_EQ(d.counter, 6);
}

TEST(RewriteNSeq, AnErrorInTheRulePassComesBeforeTheStagesCalculationRules) {
  // "unknown" to the first query of stage 1's rule pass (the first on a).
  std::string answers = "sat\nunsat\nsat\nunsat\nsat\nsat\nunknown\n";
  SSys sys = lettersSystem();
  for (bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "rewriteN" : "rewriteNSeq");
    Dialogue d = talk(answers, 100, [&](Analysis& a) {
      if (flat) {
        rewriteN(a, 2, std::nullopt, sys, f1("S", onePlusTwo), {});
      } else {
        rewriteNSeq(a, 2, std::nullopt, sys, f1("S", onePlusTwo), {});
      }
      ADD_FAILURE() << "a partial result was returned";
    });
    ASSERT_TRUE(d.error);
    EXPECT_EQ(d.error->kind, Error::MayError);
    EXPECT_EQ(d.error->message, kUndecided);
    EXPECT_EQ(d.queries().size(), 7u);
    // rewriteN made the rules of stage 1 before its queries; rewriteNSeq not yet.
    EXPECT_EQ(d.counter, flat ? 106 : 103);
  }
}

TEST(RewriteSearches, BoundZeroOrBelowIsTheStartAlone) {
  SSys sys = lettersSystem();
  for (int64_t n : {0, -1, -5}) {
    SCOPED_TRACE(n);
    std::vector<SSeq> seqs;
    std::vector<SCTerm> terms;
    Dialogue d = talk("", 7, [&](Analysis& a) {
      seqs = rewriteNSeq(a, n, std::nullopt, sys, f1("S", onePlusTwo), SConstraint({gt(z, num(0))}));
      terms = rewriteN(a, n, std::nullopt, sys, f1("S", onePlusTwo), SConstraint({gt(z, num(0))}));
    });
    EXPECT_EQ(show(seqs), Strings{"(S (+ 1 2)) [(> z_2 0)]"});
    EXPECT_EQ(show(terms), Strings{"(S (+ 1 2)) [(> z_2 0)]"});
    EXPECT_EQ(d.text(), "");
    EXPECT_EQ(d.counter, 7);
  }
}

TEST(RewriteSearches, EmptyStagesStillCostRewriteNItsCalculationRules) {
  // A term without any step, bound 5: one rule pass on the start only.
  SSys sys = intSystem({createRule(f1("g", x), x, {})});
  const Strings oneQuery{"(declare-fun z_2 () Int) (assert (and (> z_2 0)))"};
  std::vector<SSeq> seqs;
  Dialogue d = talk("", 0, [&](Analysis& a) { seqs = rewriteNSeq(a, 5, std::nullopt, sys, f1("f", z), SConstraint({gt(z, num(0))})); });
  EXPECT_EQ(seqs.size(), 1u);
  EXPECT_EQ(d.queries(), oneQuery);
  EXPECT_EQ(d.counter, 3) << "rewriteNSeq: one set of rules, for the one sequence of stage 0";
  std::vector<SCTerm> terms;
  d = talk("", 0, [&](Analysis& a) { terms = rewriteN(a, 5, std::nullopt, sys, f1("f", z), SConstraint({gt(z, num(0))})); });
  EXPECT_EQ(terms.size(), 1u);
  EXPECT_EQ(d.queries(), oneQuery);
  EXPECT_EQ(d.counter, 15) << "rewriteN: one set of rules in each of the five iterations";
}

TEST(RewriteSearches, CalculationsOnlyFreshVariablesPerSequenceOrPerStage) {
  // (1 + 2) + (3 + 4) without rules: nothing is sent to the solver.
  SSys sys = intSystem({});
  STerm t = plus(onePlusTwo, plus(num(3), num(4)));
  const std::string left = "(+ ?fresh_2 (+ 3 4)) [(= ?fresh_2 (+ 1 2))]";
  const std::string right = "(+ (+ 1 2) ?fresh_2) [(= ?fresh_2 (+ 3 4))]";

  std::vector<SSeq> seqs;
  Dialogue d = talk("", 0, [&](Analysis& a) { seqs = rewriteNSeq(a, 2, std::nullopt, sys, t, {}); });
  EXPECT_EQ(newest(seqs), (Strings{"(+ (+ 1 2) (+ 3 4)) []", left, right,
                                   "(+ ?fresh_2 ?fresh_5) [(and (= ?fresh_2 (+ 1 2)) (= ?fresh_5 (+ 3 4)))]",
                                   "(+ ?fresh_8 ?fresh_2) [(and (= ?fresh_2 (+ 3 4)) (= ?fresh_8 (+ 1 2)))]"}));
  EXPECT_EQ(d.text(), "");
  EXPECT_EQ(d.counter, 9);

  std::vector<SCTerm> terms;
  d = talk("", 0, [&](Analysis& a) { terms = rewriteN(a, 2, std::nullopt, sys, t, {}); });
  EXPECT_EQ(show(terms), (Strings{"(+ (+ 1 2) (+ 3 4)) []", left, right,
                                  "(+ ?fresh_2 ?fresh_5) [(and (= ?fresh_2 (+ 1 2)) (= ?fresh_5 (+ 3 4)))]",
                                  "(+ ?fresh_5 ?fresh_2) [(and (= ?fresh_2 (+ 3 4)) (= ?fresh_5 (+ 1 2)))]"}));
  EXPECT_EQ(d.text(), "");
  EXPECT_EQ(d.counter, 6);
}

TEST(RewriteSearches, APositionKeepsEveryStepOnOneSide) {
  SSys sys = intSystem({});
  STerm eq = consEq(onePlusTwo, plus(num(3), num(4)));
  std::vector<SSeq> seqs;
  Dialogue d = talk("", 0, [&](Analysis& a) { seqs = rewriteNSeq(a, 3, Position{0}, sys, eq, {}); });
  EXPECT_EQ(newest(seqs), (Strings{"(\u2248 (+ 1 2) (+ 3 4)) []", "(\u2248 ?fresh_2 (+ 3 4)) [(= ?fresh_2 (+ 1 2))]"}));
  EXPECT_EQ(d.counter, 6) << "stage 2 is empty: no rules are made for it";
  std::vector<SCTerm> terms;
  d = talk("", 0, [&](Analysis& a) { terms = rewriteN(a, 3, Position{1}, sys, eq, {}); });
  EXPECT_EQ(show(terms), (Strings{"(\u2248 (+ 1 2) (+ 3 4)) []", "(\u2248 (+ 1 2) ?fresh_2) [(= ?fresh_2 (+ 3 4))]"}));
  EXPECT_EQ(d.counter, 9);
}

TEST(RewriteSearches, EqualStepsAreKeptAndExtendedSeparately) {
  // f(x) -> a and f(y) -> a from f(z): two equal sequences in stage 1, and
  // each is asked about again in stage 2.
  SSys sys = intSystem({createRule(f1("f", x), c("a"), {}), createRule(f1("f", y), c("a"), {})});
  std::vector<SSeq> seqs;
  Dialogue d = talk("sat\nunsat\nsat\nunsat\n", 0, [&](Analysis& a) { seqs = rewriteNSeq(a, 2, std::nullopt, sys, f1("f", z), {}); });
  EXPECT_EQ(show(seqs), (Strings{"(f z_2) []", "(f z_2) [] ; a []", "(f z_2) [] ; a []"}));
  EXPECT_EQ(d.queries(), (Strings{"(assert true)", "(assert (and (not (=> true true))))", "(assert true)",
                                  "(assert (and (not (=> true true))))", "(assert true)", "(assert true)",
                                  "(assert true)", "(assert true)"}));
  EXPECT_EQ(d.counter, 9);
}

}  // namespace
}  // namespace varnu
