// Rule and calculation steps on constrained terms, anywhere and at the root:
// the steps taken, their order, the exact queries (and the ones never sent),
// fresh numbers and the undecided error.
#include <gtest/gtest.h>

#include "rewriting/steps.hpp"
#include "rewriting_test_support.hpp"

namespace varnu {
namespace {
using namespace test;

using Strings = std::vector<std::string>;
using Rules = std::vector<SRule>;

// The second argument of v is the variable's index, which appears in its SMT name: z is written
// z_2.
const STerm x = v("x", 0), y = v("y", 1), z = v("z", 2), w = v("w", 3);
const STerm a = c("a"), b = c("b");

// f(x) -> x [x > 0]
const SRule positive = createRule(f1("f", x), x, {gt(x, num(0))});

// satZ1 asks whether z > 1 is satisfiable. z1ImpliesZ0 asks about the guard of positive under that
// constraint as a negated implication, so an unsat answer means the guard holds.
const std::string satZ1 = "(declare-fun z_2 () Int) (assert (and (> z_2 1)))";
const std::string z1ImpliesZ0 = "(declare-fun z_2 () Int) (assert (and (not (=> (> z_2 1) (> z_2 0)))))";
// Under the empty constraint the satisfiability query is only (assert true), and a rule without a
// guard gives the implication true => true.
const std::string satTrue = "(assert true)";
const std::string trueImpliesTrue = "(assert (and (not (=> true true))))";

// ---------------------------------------------------------------------------
// ruleRed and ruleRedRoot

TEST(RuleRed, StepOnFzUnderZGreaterOne) {
  SSys sys = intSystem({positive});
  // ruleRed with no filter and ruleRedRoot must agree here, because f(z) has its only redex at the
  // root.
  for (bool root : {false, true}) {
    SCOPED_TRACE(root ? "ruleRedRoot" : "ruleRed");
    auto step = [&](Analysis& a) {
      SCTerm t = cterm(f1("f", z), {gt(z, num(1))});
      return show(root ? ruleRedRoot(a, sys, sys.rules, t) : ruleRed(a, sys, std::nullopt, sys.rules, t));
    };
    Strings result;
    // The answers go to the queries in order: sat for the constraint, then unsat for the negated
    // implication, so the step is taken.
    Dialogue d = talk("sat\nunsat\n", 6, [&](Analysis& a) { result = step(a); });
    EXPECT_EQ(d.queries(), (Strings{satZ1, z1ImpliesZ0}));
    EXPECT_EQ(result, Strings{"z_2 [(> z_2 1)]"}) << "the constraint stays, the guard is not added";
    // A rule step draws no fresh numbers, so the counter is still 6.
    EXPECT_EQ(d.counter, 6);

    // Not valid: the same two queries, no step.
    d = talk("sat\nsat\n", 6, [&](Analysis& a) { result = step(a); });
    EXPECT_EQ(d.queries(), (Strings{satZ1, z1ImpliesZ0}));
    EXPECT_EQ(result, Strings{});
  }
}

TEST(RuleRed, LogicalVariablesMustMeetConstraintVariablesOrValues) {
  // f(x) -> y, with y only on the right; f(x) -> x [w > 0], with w only in the guard.
  const SRule fresh = createRule(f1("f", x), y, {});
  const SRule guardOnly = createRule(f1("f", x), x, {gt(w, num(0))});
  struct Case {
    const char* what;
    SRule rule;
    SCTerm t;
    Strings queries, result;
  };
  // A step needs the matched arguments to be values or constraint variables. Any variable that the
  // left side leaves unbound, in the guard or on the right, must occur in the constraint. For
  // example, f(5) binds x to 5, asks whether 5 > 0 follows from true, and gives 5 [].
  const Case cases[] = {
      {"x matched to g(z): dropped without a validity query", positive, cterm(f1("f", f1("g", z)), {gt(z, num(1))}),
       {satZ1}, {}},
      {"x matched to a value under the empty constraint", positive, cterm(f1("f", num(5))),
       {satTrue, "(assert (and (not (=> true (> 5 0)))))"}, {"5 []"}},
      {"a right-hand-side variable that occurs in the constraint", fresh, cterm(f1("f", z), {gt(y, z)}),
       {"(declare-fun y_1 () Int) (declare-fun z_2 () Int) (assert (and (> y_1 z_2)))",
        "(declare-fun y_1 () Int) (declare-fun z_2 () Int) (assert (and (not (=> (> y_1 z_2) true))))"},
       {"y_1 [(> y_1 z_2)]"}},
      {"a right-hand-side variable that does not", fresh, cterm(f1("f", z), {gt(z, num(0))}),
       {"(declare-fun z_2 () Int) (assert (and (> z_2 0)))"}, {}},
      {"an unbound guard variable outside the constraint", guardOnly, cterm(f1("f", num(1))), {satTrue}, {}},
      {"an unbound guard variable inside the constraint", guardOnly, cterm(f1("f", num(1)), {gt(w, num(3))}),
       {"(declare-fun w_3 () Int) (assert (and (> w_3 3)))",
        "(declare-fun w_3 () Int) (assert (and (not (=> (> w_3 3) (> w_3 0)))))"},
       {"1 [(> w_3 3)]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SSys sys = intSystem({c.rule});
    Strings result;
    // Every case gets the same answers; a case that sends fewer queries leaves the rest unused.
    Dialogue d = talk("sat\nunsat\n", 0, [&](Analysis& a) { result = show(ruleRed(a, sys, std::nullopt, sys.rules, c.t)); });
    EXPECT_EQ(d.queries(), c.queries);
    EXPECT_EQ(result, c.result);
  }
}

TEST(RuleRed, TheConstraintIsAskedAboutOncePerRule) {
  SSys sys = intSystem({positive, createRule(f1("g", x), x, {}), createRule(f1("f", x), num(3), {})});
  Strings result{"unchanged"};
  // The rule list passed in is what counts, not sys.rules: an empty list sends no query at all.
  Dialogue d = talk("", 0, [&](Analysis& a) { result = show(ruleRed(a, sys, std::nullopt, Rules{}, cterm(f1("f", z)))); });
  EXPECT_EQ(d.text(), "") << "no rules, no queries";
  EXPECT_EQ(result, Strings{});

  // Three rules and an unsatisfiable constraint: three identical queries, nothing else.
  const std::string unsat = "(declare-fun z_2 () Int) (assert (and (> z_2 1) (< z_2 0)))";
  // Each of the three rules asks about the constraint once; after unsat no rule goes on to an
  // implication.
  d = talk("unsat\nunsat\nunsat\n", 0, [&](Analysis& a) {
    result = show(ruleRed(a, sys, std::nullopt, sys.rules, cterm(f1("f", z), {gt(z, num(1)), lt(z, num(0))})));
  });
  EXPECT_EQ(d.queries(), (Strings{unsat, unsat, unsat}));
  EXPECT_EQ(result, Strings{});

  // A rule that matches nowhere still costs its query; the answer is not reused.
  SSys gFirst = intSystem({createRule(f1("g", x), x, {}), positive});
  // The g rule asks about the constraint first (sat) but does not match f(z). The f rule then asks
  // the same question again before its implication.
  d = talk("sat\nsat\nunsat\n", 0, [&](Analysis& a) {
    result = show(ruleRedRoot(a, gFirst, gFirst.rules, cterm(f1("f", z), {gt(z, num(1))})));
  });
  EXPECT_EQ(d.queries(), (Strings{satZ1, satZ1, z1ImpliesZ0}));
  EXPECT_EQ(result, Strings{"z_2 [(> z_2 1)]"});
}

TEST(RuleRed, RuleByRuleThenPositionsInPreOrder) {
  // h(g(z), f(g(z))) with [f(x) -> a, g(x) -> b]: the first rule's step at [1]
  // comes before the second rule's steps at [0] and [1,0].
  SSys sys = intSystem({createRule(f1("f", x), a, {}), createRule(f1("g", x), b, {})});
  SCTerm t = cterm(f2("h", f1("g", z), f1("f", f1("g", z))));
  Strings result;
  // The last implication is answered "not valid": only that step is dropped.
  Dialogue d = talk("sat\nunsat\nsat\nunsat\nsat\n", 0,
                    [&](Analysis& a) { result = show(ruleRed(a, sys, std::nullopt, sys.rules, t)); });
  // The first rule asks about the constraint once, then one implication for its redex at [1]. The
  // second rule asks again, then one implication for each of its redexes at [0] and [1,0].
  EXPECT_EQ(d.queries(), (Strings{satTrue, trueImpliesTrue, satTrue, trueImpliesTrue, trueImpliesTrue}));
  // The last implication belongs to g at [1,0], so only the steps at [1] and [0] remain.
  EXPECT_EQ(result, (Strings{"(h (g z_2) a) []", "(h b (f (g z_2))) []"}));

  // At the root only, each rule gives at most its root step.
  d = talk("sat\nunsat\n", 0, [&](Analysis& a) { result = show(ruleRedRoot(a, sys, sys.rules, cterm(f1("f", f1("f", z))))); });
  // At the root, f(f(z)) is rewritten to a; the g rule still asks about the constraint but cannot
  // match at the root, so no implication follows.
  EXPECT_EQ(d.queries(), (Strings{satTrue, trueImpliesTrue, satTrue}));
  EXPECT_EQ(result, Strings{"a []"});
}

TEST(RuleRed, PositionFilterDropsStepsBeforeAnyValidityQuery) {
  // f(f(z)) ≈ f(f(z)) with f(x) -> g(x): a redex at [0], [0,0], [1] and [1,0].
  SSys sys = intSystem({createRule(f1("f", x), f1("g", x), {})});
  SCTerm t = cterm(consEq(f1("f", f1("f", z)), f1("f", f1("f", z))), {gt(z, num(1))});
  const std::string implied = "(declare-fun z_2 () Int) (assert (and (not (=> (> z_2 1) true))))";
  struct Case {
    std::optional<Position> filter;
    Strings result;
  };
  // A filter keeps only the redexes at or below it: [1] keeps [1] and [1,0], the empty position
  // keeps all four, and [1,0,0,0] keeps none.
  const Case cases[] = {
      {std::nullopt,
       {"(\u2248 (g (f z_2)) (f (f z_2))) [(> z_2 1)]", "(\u2248 (f (g z_2)) (f (f z_2))) [(> z_2 1)]",
        "(\u2248 (f (f z_2)) (g (f z_2))) [(> z_2 1)]", "(\u2248 (f (f z_2)) (f (g z_2))) [(> z_2 1)]"}},
      {Position{1}, {"(\u2248 (f (f z_2)) (g (f z_2))) [(> z_2 1)]", "(\u2248 (f (f z_2)) (f (g z_2))) [(> z_2 1)]"}},
      {Position{1, 0}, {"(\u2248 (f (f z_2)) (f (g z_2))) [(> z_2 1)]"}},
      {Position{}, {"(\u2248 (g (f z_2)) (f (f z_2))) [(> z_2 1)]", "(\u2248 (f (g z_2)) (f (f z_2))) [(> z_2 1)]",
                    "(\u2248 (f (f z_2)) (g (f z_2))) [(> z_2 1)]", "(\u2248 (f (f z_2)) (f (g z_2))) [(> z_2 1)]"}},
      {Position{1, 0, 0, 0}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter ? "filter of length " + std::to_string(c.filter->size()) : "no filter");
    Strings result;
    Dialogue d = talk("sat\nunsat\nunsat\nunsat\nunsat\n", 0,
                      [&](Analysis& a) { result = show(ruleRed(a, sys, c.filter, sys.rules, t)); });
    // There is one constraint query, then one implication for each step kept, so filtered
    // positions never reach the solver.
    Strings expected{satZ1};
    expected.insert(expected.end(), c.result.size(), implied);
    EXPECT_EQ(d.queries(), expected);
    EXPECT_EQ(result, c.result);
  }
}

TEST(RuleRed, UndecidedQueriesEndTheStepsAtOnce) {
  SSys sys = intSystem({createRule(f1("f", x), a, {}), createRule(f1("f", x), b, {})});
  SCTerm t = cterm(f1("f", f1("f", z)));
  struct Case {
    const char* answers;
    Strings queries;
  };
  // Whichever query is answered unknown, no further query is sent and no steps are returned.
  const Case cases[] = {
      {"unknown\n", {satTrue}},
      {"sat\nunknown\n", {satTrue, trueImpliesTrue}},
      {"sat\nunsat\nunknown\n", {satTrue, trueImpliesTrue, trueImpliesTrue}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers);
    Dialogue d = talk(c.answers, 4, [&](Analysis& a) {
      ruleRed(a, sys, std::nullopt, sys.rules, t);
      // Reaching this line would mean ruleRed returned after an undecided answer.
      ADD_FAILURE() << "a partial result was returned";
    });
    EXPECT_EQ(d.queries(), c.queries);
    ASSERT_TRUE(d.error);
    EXPECT_EQ(d.error->kind, Error::MayError);
    EXPECT_EQ(d.error->message, kUndecided);
    // An undecided query leaves the counter where it started.
    EXPECT_EQ(d.counter, 4);
  }
}

// ---------------------------------------------------------------------------
// calcRed and calcRedRoot

// The calculation rules of `sys`, drawn from 10 on: for "+" the rule
// (+ ?fresh_10 ?fresh_11) -> ?fresh_12.
Rules calcsFrom10(const SSys& sys) {
  Analysis a(Reference{}, 10);
  // For a binary theory symbol, createCalcs draws three numbers from the counter: 10 to 12 for +,
  // and then 13 to 15 for - in the next test.
  return createCalcs(a, sys);
}

TEST(CalcRed, TheoryApplicationsOfAdmissibleArguments) {
  SSys sys = intSystem({});
  Rules calcs = calcsFrom10(sys);
  struct Case {
    const char* what;
    SCTerm t;
    std::optional<Position> filter;
    Strings result;
  };
  // The result variable ?fresh_12 replaces the redex, and the constraint gains (= ?fresh_12 …),
  // joined to any old constraint with and. A variable outside the constraint or an argument like
  // g(a) blocks the step, and calcRed asks no solver.
  const Case cases[] = {
      {"a constraint variable and a value", cterm(plus(x, num(1)), {gt(x, num(0))}), std::nullopt,
       {"?fresh_12 [(and (> x_0 0) (= ?fresh_12 (+ x_0 1)))]"}},
      {"two values under the empty constraint", cterm(plus(num(1), num(2))), std::nullopt,
       {"?fresh_12 [(= ?fresh_12 (+ 1 2))]"}},
      {"a variable outside the constraint", cterm(plus(x, num(1)), {gt(y, num(0))}), std::nullopt, {}},
      {"an argument of a system symbol", cterm(plus(f1("g", a), num(1))), std::nullopt, {}},
      {"below the root, one rule at two positions with the same variable",
       cterm(plus(plus(num(1), num(2)), plus(num(3), num(4)))), std::nullopt,
       {"(+ ?fresh_12 (+ 3 4)) [(= ?fresh_12 (+ 1 2))]", "(+ (+ 1 2) ?fresh_12) [(= ?fresh_12 (+ 3 4))]"}},
      {"the position filter keeps the right side of an equation",
       cterm(consEq(plus(num(1), num(2)), plus(x, y)), {gt(x, y)}), Position{1},
       {"(\u2248 (+ 1 2) ?fresh_12) [(and (> x_0 y_1) (= ?fresh_12 (+ x_0 y_1)))]"}},
      {"the position filter keeps the left side of an equation",
       cterm(consEq(plus(num(1), num(2)), plus(x, y)), {gt(x, y)}), Position{0},
       {"(\u2248 ?fresh_12 (+ x_0 y_1)) [(and (> x_0 y_1) (= ?fresh_12 (+ 1 2)))]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(show(calcRed(sys, c.filter, calcs, c.t)), c.result);
  }
}

TEST(CalcRed, RuleByRuleThenPositionsInPreOrder) {
  // With "-" beside "+", the "+" rule comes first (key order): its step at [1]
  // precedes the "-" rule's step at [0].
  SSys sys = intSystem({});
  FId minus = logicSym("-", {Int, Int}, Int);
  // Registering - as a logic function makes createCalcs produce a second rule.
  sys.logicFuns[minus] = {SortSignature{{Int, Int}, Int}, std::nullopt};
  Rules calcs = calcsFrom10(sys);
  ASSERT_EQ(calcs.size(), 2u);
  STerm t = plus(app(minus, {num(1), num(2)}), plus(num(3), num(4)));
  // The + rule keeps ?fresh_12, and the - rule, drawn after it, uses ?fresh_15.
  EXPECT_EQ(show(calcRed(sys, std::nullopt, calcs, cterm(t))),
            (Strings{"(+ (- 1 2) ?fresh_12) [(= ?fresh_12 (+ 3 4))]", "(+ ?fresh_15 (+ 3 4)) [(= ?fresh_15 (- 1 2))]"}));
}

TEST(CalcRed, AnyRuleListIsAcceptedButOnlyTheorySymbolsAreCalculated) {
  SSys sys = intSystem({});
  // fresh(9) serves as the result variable of the hand-made rules below.
  const STerm r = fresh(9);
  FId g = userSym("g", {Int}, Int);
  FId zero = logicSym("zero", {}, Int);
  sys.logicFuns[zero] = {SortSignature{{}, Int}, std::nullopt};
  // g(x1) -> y [y = g(x1)] has the shape of a calculation rule, but g is no theory symbol.
  Rules onG{createRule(app(g, {fresh(8)}), r, {eqI(r, app(g, {fresh(8)}))})};
  // The rule matches g(1), but g is not a theory symbol, so nothing is calculated.
  EXPECT_EQ(show(calcRed(sys, std::nullopt, onG, cterm(app(g, {num(1)})))), Strings{});
  // A pattern that is a variable: the redex is no application.
  Rules onVar{createRule(fresh(8), r, {eqI(r, fresh(8))})};
  EXPECT_EQ(show(calcRedRoot(sys, onVar, cterm(x, {gt(x, num(0))}))), Strings{});
  // A theory constant is an application without arguments, all of them admissible.
  Rules onZero{createRule(app(zero), r, {eqI(r, app(zero))})};
  EXPECT_EQ(show(calcRed(sys, std::nullopt, onZero, cterm(plus(app(zero), num(1))))),
            Strings{"(+ ?fresh_9 1) [(= ?fresh_9 zero)]"});
}

TEST(CalcRedRoot, OnlyTheRootIsCalculated) {
  SSys sys = intSystem({});
  Rules calcs = calcsFrom10(sys);
  struct Case {
    const char* what;
    SCTerm t;
    Strings result;
  };
  // Only a root whose arguments are values or constraint variables is calculated; a nested sum, or
  // a sum below a user symbol, gives nothing.
  const Case cases[] = {
      {"x + 1 with x in the constraint", cterm(plus(x, num(1)), {gt(x, num(0))}),
       {"?fresh_12 [(and (> x_0 0) (= ?fresh_12 (+ x_0 1)))]"}},
      {"1 + 2 under the empty constraint", cterm(plus(num(1), num(2))), {"?fresh_12 [(= ?fresh_12 (+ 1 2))]"}},
      {"(x + 1) + 2: an argument is an application", cterm(plus(plus(x, num(1)), num(2)), {gt(x, num(0))}), {}},
      {"g(1 + 2): the sum is below the root", cterm(f1("g", plus(num(1), num(2)))), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(show(calcRedRoot(sys, calcs, c.t)), c.result);
  }
}

// ---------------------------------------------------------------------------
// rewriteRoot

TEST(RewriteRoot, RuleStepsThenCalculationStepsWithNewRulesEveryCall) {
  // (+ x 1) -> x beside the calculation rule of "+".
  SSys sys = intSystem({createRule(plus(x, num(1)), x, {})});
  std::vector<Strings> results;
  Dialogue d = talk("sat\nunsat\nsat\nunsat\n", 0, [&](Analysis& a) {
    // rewriteRoot is called twice on z + 1 under z > 0, and each call builds its own calculation
    // rules.
    for (int i = 0; i < 2; ++i) results.push_back(show(rewriteRoot(a, sys, plus(z, num(1)), SConstraint({gt(z, num(0))}))));
  });
  // Each call lists the rule step first, then the calculation step. The second call uses ?fresh_5
  // because the first drew 0 to 2 and the second 3 to 5.
  EXPECT_EQ(results, (std::vector<Strings>{
                         {"z_2 [(> z_2 0)]", "?fresh_2 [(and (> z_2 0) (= ?fresh_2 (+ z_2 1)))]"},
                         {"z_2 [(> z_2 0)]", "?fresh_5 [(and (> z_2 0) (= ?fresh_5 (+ z_2 1)))]"}}));
  const std::string sat = "(declare-fun z_2 () Int) (assert (and (> z_2 0)))";
  const std::string implied = "(declare-fun z_2 () Int) (assert (and (not (=> (> z_2 0) true))))";
  // The calculation steps add no queries, so only the rule's constraint and implication queries
  // appear, once per call.
  EXPECT_EQ(d.queries(), (Strings{sat, implied, sat, implied}));
  // Two calls, each drawing three numbers, give 6.
  EXPECT_EQ(d.counter, 6);
}

TEST(RewriteRoot, QueriesAndCounterWithoutRuleSteps) {
  SSys sys = intSystem({positive, createRule(f1("g", x), x, {})});
  struct Case {
    const char* what;
    STerm t;
    SGuard c;
    const char* answers;
    Strings queries, result;
  };
  const std::string unsat = "(declare-fun z_2 () Int) (assert (and (> z_2 1) (< z_2 0)))";
  // An unsat constraint stops the rule steps, yet 1 + 2 is still calculated, with the
  // unsatisfiable constraint carried into its result.
  const Case cases[] = {
      {"a variable: one query per rule, nothing matches", z, {gt(z, num(1))}, "", {satZ1, satZ1}, {}},
      {"an unsatisfiable constraint still allows the calculation", plus(num(1), num(2)), {gt(z, num(1)), lt(z, num(0))},
       "unsat\nunsat\n", {unsat, unsat}, {"?fresh_2 [(and (> z_2 1) (< z_2 0) (= ?fresh_2 (+ 1 2)))]"}},
      {"h(f(z)): the redex inside is not looked at", f1("h", f1("f", z)), {gt(z, num(1))}, "", {satZ1, satZ1}, {}},
      {"f(z) under z > 1, at the root", f1("f", z), {gt(z, num(1))}, "sat\nunsat\nsat\n",
       {satZ1, z1ImpliesZ0, satZ1}, {"z_2 [(> z_2 1)]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Strings result;
    Dialogue d = talk(c.answers, 0, [&](Analysis& a) { result = show(rewriteRoot(a, sys, c.t, SConstraint(c.c))); });
    EXPECT_EQ(d.queries(), c.queries);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(d.counter, 3) << "one set of calculation rules per call";
  }
}

TEST(RewriteRoot, UndecidedKeepsTheNumbersAlreadyDrawn) {
  SSys sys = intSystem({positive});
  Dialogue d = talk("unknown\n", 20, [&](Analysis& a) { rewriteRoot(a, sys, f1("f", z), SConstraint({gt(z, num(1))})); });
  ASSERT_TRUE(d.error);
  EXPECT_EQ(d.error->message, kUndecided);
  // The counter goes from 20 to 23 although the first query was undecided, because the calculation
  // rules were drawn before that query.
  EXPECT_EQ(d.counter, 23);
  EXPECT_EQ(d.queries(), Strings{satZ1});
}

}  // namespace
}  // namespace varnu
