// Guard validity and the triviality test of constrained equations and
// critical pairs: results, the exact solver dialogue, and when nothing at all
// is asked.
#include <gtest/gtest.h>

#include "rewriting/smt_query.hpp"
#include "rewriting/triviality.hpp"
#include "rewriting_test_support.hpp"

namespace varnu {
namespace {
using namespace test;

// Each variable has its own index, which becomes part of its solver name: x is declared as x_0 and
// w as w_3 in the expected queries.
const STerm x = v("x", 0), y = v("y", 1), z = v("z", 2), w = v("w", 3);
// The guard constant true. A guard made only of it is answered without the solver, and inside a
// larger conjunction it is printed as true.
const STerm tru = top<std::string, VId>();

// ---------------------------------------------------------------------------
// validGuard

TEST(ValidGuard, AsksWhetherTheNegatedConjunctionIsSatisfiable) {
  std::optional<bool> answer;
  // talk gives the solver the answer sat and starts the counter at 7. The later check that the
  // counter is still 7 shows that validity testing draws no fresh numbers.
  Dialogue d = talk("sat\n", 7, [&](Analysis& a) { answer = validGuard(a, SGuard{ge(x, num(0)), lt(x, y)}); });
  // The whole dialogue: one scope is opened, each variable is declared before the assertion, the
  // negated conjunction is asserted, one check is made, and the scope is closed.
  EXPECT_EQ(d.text(),
            "(push 1)\n"
            "(declare-fun x_0 () Int)\n"
            "(declare-fun y_1 () Int)\n"
            "(assert (and (not (and (>= x_0 0) (< x_0 y_1)))))\n"
            "(check-sat)\n"
            "(pop 1)\n");
  EXPECT_EQ(answer, std::optional<bool>(false)) << "a satisfiable negation: not valid";
  EXPECT_EQ(d.counter, 7);
  EXPECT_FALSE(d.error);
}

TEST(ValidGuard, ShapesOfTheAssertion) {
  struct Case {
    const char* what;
    SGuard guard;
    std::string query;
  };
  const Case cases[] = {
      {"one element is negated as it is", {ge(x, num(0))}, "(declare-fun x_0 () Int) (assert (and (not (>= x_0 0))))"},
      {"three elements nest to the left; declarations in order of first occurrence",
       {gt(y, num(0)), ge(x, y), lt(x, num(5))},
       "(declare-fun y_1 () Int) (declare-fun x_0 () Int) "
       "(assert (and (not (and (and (> y_1 0) (>= x_0 y_1)) (< x_0 5)))))"},
      {"true stays inside the conjunction", {tru, ge(x, num(0))},
       "(declare-fun x_0 () Int) (assert (and (not (and true (>= x_0 0)))))"},
      {"a ground guard declares nothing", {gt(num(1), num(0))}, "(assert (and (not (> 1 0))))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<bool> answer;
    // Every case is answered unsat, so every case expects valid; only the shape of the assertion
    // differs from case to case.
    Dialogue d = talk("unsat\n", 0, [&](Analysis& a) { answer = validGuard(a, c.guard); });
    // queries() gives one line per check, holding the declarations and the assertion joined by
    // spaces, without the push, check-sat and pop around them, as the expected strings show.
    EXPECT_EQ(d.queries(), std::vector<std::string>{c.query});
    EXPECT_EQ(answer, std::optional<bool>(true)) << "an unsatisfiable negation: valid";
  }
}

TEST(ValidGuard, GuardsOfNothingButTrueAreValidWithoutAsking) {
  // The empty guard, a single true, and two trues. The prepared answer is sat, so a result of true
  // shows the solver was never consulted.
  for (const SGuard& g : {SGuard{}, SGuard{tru}, SGuard{tru, tru}}) {
    std::optional<bool> answer;
    Dialogue d = talk("sat\n", 3, [&](Analysis& a) { answer = validGuard(a, g); });
    EXPECT_EQ(d.text(), "");
    EXPECT_EQ(answer, std::optional<bool>(true));
    EXPECT_EQ(d.counter, 3);
  }
}

TEST(ValidGuard, UnknownIsAnAbsentAnswerNotAnError) {
  // Starts at true so that the expectation below can tell an answer left unset from a returned
  // nullopt.
  std::optional<bool> answer = true;
  Dialogue d = talk("unknown\n", 4, [&](Analysis& a) { answer = validGuard(a, SGuard{ge(x, num(0))}); });
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_FALSE(d.error);
  EXPECT_EQ(d.counter, 4);
  // Even after an unknown answer, the dialogue ends with the pop of the scope that validGuard
  // opened.
  EXPECT_EQ(d.commands.back(), "(pop 1)") << "the scope is closed again";

  // The callers that need the answer turn it into the undecided error.
  d = talk("unknown\n", 4, [&](Analysis& a) { smtResultCheck(validGuard(a, SGuard{ge(x, num(0))})); });
  ASSERT_TRUE(d.error);
  EXPECT_EQ(d.error->kind, Error::MayError);
  EXPECT_EQ(d.error->message, kUndecided);
  EXPECT_EQ(d.counter, 4);
}

// ---------------------------------------------------------------------------
// trivialConstrainedEq and equivalentUnderConstraint

struct EqCase {
  // One equation s = t under guard c, with the solver's prepared answer, the expected triviality
  // and the exact queries. An empty answer with no queries means the solver must not be asked.
  const char* what;
  STerm s, t;
  SGuard c;
  const char* answer;
  bool expected;
  std::vector<std::string> queries;
};

// Runs every case in a system with no rules, with the counter starting at 11. result starts as the
// opposite of the expected value, so a call that never assigns it fails. No case may raise an
// error or draw fresh numbers.
void checkEquations(const std::vector<EqCase>& cases) {
  SSys sys = intSystem({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool result = !c.expected;
    Dialogue d = talk(c.answer, 11, [&](Analysis& a) { result = trivialConstrainedEq(a, sys, cterm(consEq(c.s, c.t), c.c)); });
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(d.queries(), c.queries);
    EXPECT_FALSE(d.error);
    EXPECT_EQ(d.counter, 11);
  }
}

TEST(TrivialConstrainedEq, OneQueryForTheDifferencesTheConstraintMayJoin) {
  // The premise is the constraint, and the conclusion is the conjunction of equations between
  // argument pairs that differ. In the third case, h(k(x,y),k(1,z)) against h(k(z,2),k(w,z))
  // differs in x/z, y/2 and 1/w, while z/z agrees, so the conclusion has three equations nested to
  // the left.
  checkEquations({
      {"x + 1 and y + 1 under x = y: the arguments 1 and 1 agree, one equation", plus(x, num(1)), plus(y, num(1)),
       {eqI(x, y)}, "unsat\n", true,
       {"(declare-fun x_0 () Int) (declare-fun y_1 () Int) (assert (and (not (=> (= x_0 y_1) (= x_0 y_1)))))"}},
      {"x + 1 and 1 + x under x >= 0: two equations, the solver finds a counterexample", plus(x, num(1)),
       plus(num(1), x), {ge(x, num(0))}, "sat\n", false,
       {"(declare-fun x_0 () Int) (assert (and (not (=> (>= x_0 0) (and (= x_0 1) (= 1 x_0))))))"}},
      {"three differences and three constraint terms nest to the left, a value on either side",
       f2("h", f2("k", x, y), f2("k", num(1), z)), f2("h", f2("k", z, num(2)), f2("k", w, z)),
       {eqI(x, z), eqI(y, num(2)), eqI(w, num(1))}, "unsat\n", true,
       {"(declare-fun x_0 () Int) (declare-fun z_2 () Int) (declare-fun y_1 () Int) (declare-fun w_3 () Int) "
        "(assert (and (not (=> (and (and (= x_0 z_2) (= y_1 2)) (= w_3 1)) "
        "(and (and (= x_0 z_2) (= y_1 2)) (= 1 w_3))))))"}},
      {"two constraint variables", x, y, {gt(x, y)}, "sat\n", false,
       {"(declare-fun x_0 () Int) (declare-fun y_1 () Int) (assert (and (not (=> (> x_0 y_1) (= x_0 y_1)))))"}},
  });
}

TEST(TrivialConstrainedEq, RefusedDifferencesAndEqualSidesAskNothing) {
  // g(y) is no value, so pairing it with the constraint variable x is refused.
  STerm g_y = f1("g", y);
  // Each case is decided before any query. Differing values or roots, a variable absent from the
  // constraint (the empty constraint mentions none), a constraint variable against a non-value, or
  // a refused difference after an allowed one gives false. Identical sides give true, even under
  // an unsatisfiable constraint.
  checkEquations({
      {"two different values", num(1), num(2), {gt(x, num(0))}, "", false, {}},
      {"different roots", f1("f", x), f1("g", x), {gt(x, num(0))}, "", false, {}},
      {"different variables under the empty constraint", x, y, {}, "", false, {}},
      {"a variable not in the constraint", x, y, {gt(x, num(0))}, "", false, {}},
      {"different values below equal roots", f2("f", x, num(1)), f2("f", x, num(2)), {gt(x, num(0))}, "", false, {}},
      {"a constraint variable against a term that is no value", x, g_y, {eqI(x, y)}, "", false, {}},
      {"a constraint variable against a constant that is no value", x, c("a"), {eqI(x, y)}, "", false, {}},
      {"a refused difference after an allowed one", f2("f", x, num(1)), f2("f", y, num(2)), {eqI(x, y)}, "", false, {}},
      {"equal sides under no constraint", f1("f", x), f1("f", x), {}, "", true, {}},
      {"equal sides under an unsatisfiable constraint", x, x, {gt(x, num(0)), lt(x, num(0))}, "", true, {}},
  });
}

TEST(TrivialConstrainedEq, OnlyTwoArgumentEquationsAreTested) {
  SSys sys = intSystem({});
  // These symbols take three arguments and one argument. Along with a bare variable and the
  // ordinary binary symbol h, none is an equation symbol applied to two arguments, so each gives
  // false with no dialogue.
  FId consEq3 = FId::consEq(SortSignature{{Int, Int, Int}, Int});
  FId consEq1 = FId::consEq(SortSignature{{Int}, Int});
  const STerm notEquations[] = {x, STerm::Fun(consEq3, {x, x, x}), STerm::Fun(consEq1, {x}), f2("h", x, x)};
  for (const auto& t : notEquations) {
    SCOPED_TRACE(toSExpr(t));
    bool result = true;
    Dialogue d = talk("", 0, [&](Analysis& a) { result = trivialConstrainedEq(a, sys, cterm(t, {eqI(x, y)})); });
    EXPECT_FALSE(result);
    EXPECT_EQ(d.text(), "");
  }
  // The signature the equation symbol carries plays no part.
  FId odd = FId::consEq(SortSignature{{Bool, Real}, Bool});
  // Starts at false, so the expected true must come from the call.
  bool result = false;
  Dialogue d = talk("unsat\n", 0, [&](Analysis& a) {
    // The Bool/Real signature is ignored: the arguments are still compared, the one difference x
    // against y is asked, and unsat makes the equation trivial.
    result = trivialConstrainedEq(a, sys, cterm(STerm::Fun(odd, {plus(x, num(1)), plus(y, num(1))}), {eqI(x, y)}));
  });
  EXPECT_TRUE(result);
  EXPECT_EQ(d.queries().size(), 1u);
}

TEST(TrivialConstrainedEq, UndecidedQueryIsTheMayError) {
  SSys sys = intSystem({});
  Dialogue d = talk("unknown\n", 9, [&](Analysis& a) {
    // The undecided answer ends the computation inside this call, so the failure below is never
    // reached. The one query was still sent, and the counter is unchanged.
    trivialConstrainedEq(a, sys, cterm(consEq(x, y), {eqI(x, y)}));
    ADD_FAILURE() << "the computation goes on after an undecided query";
  });
  ASSERT_TRUE(d.error);
  EXPECT_EQ(d.error->kind, Error::MayError);
  EXPECT_EQ(d.error->message, kUndecided);
  EXPECT_EQ(d.counter, 9);
  EXPECT_EQ(d.queries().size(), 1u);
}

TEST(EquivalentUnderConstraint, TheTestsAreTheCallers) {
  // Every variable may differ and nothing is a value: the empty constraint
  // becomes "true" as the premise.
  auto anyVar = [](const VId&) { return true; };
  auto noValue = [](const FId&) { return false; };
  bool result = false;
  // With every variable allowed to differ, x against y is asked under the premise true, and unsat
  // makes the two sides equivalent.
  Dialogue d = talk("unsat\n", 0, [&](Analysis& a) { result = equivalentUnderConstraint(a, x, y, SGuard{}, anyVar, noValue); });
  EXPECT_TRUE(result);
  EXPECT_EQ(d.queries(), std::vector<std::string>{"(declare-fun x_0 () Int) (declare-fun y_1 () Int) "
                                                  "(assert (and (not (=> true (= x_0 y_1)))))"});
  // x against 1 is refused without a query because noValue rejects the symbol 1.
  d = talk("", 0, [&](Analysis& a) { result = equivalentUnderConstraint(a, x, num(1), SGuard{}, anyVar, noValue); });
  EXPECT_FALSE(result) << "1 is no value for this caller";
  EXPECT_EQ(d.text(), "");
}

// ---------------------------------------------------------------------------
// isTrivialCP

using TV = Tagged<VId>;
using TTerm = Term<FId, TV>;

// Builds a critical pair whose sides are the given tagged terms under the given constraint. The
// rule made from them, with an empty guard, is used as both rules, and the overlap record carries
// the rule x -> x twice with the empty position.
CriticalPair<FId, VId> pairOf(TTerm left, TTerm right, Guard<FId, TV> constraint) {
  ConstrainedRule<FId, TV> r = createRule(left, right, Guard<FId, TV>{});
  CP<FId, VId> cp{left, left, right, Rule<FId, VId>{x, x}, Position{}, Rule<FId, VId>{x, x}, {}};
  return critp(r, r, std::move(cp), std::move(constraint));
}

TEST(IsTrivialCP, TagsMoveIntoTheNamesAndFreshVariablesLoseThem) {
  SSys sys = intSystem({});
  // Tagging a variable adds the side to its solver name, as in x_0_L and x_0_R. The fresh variable
  // keeps the name ?fresh_2, as the queries below show.
  TTerm xL = tagTerm(Side::Left, x), xR = tagTerm(Side::Right, x), freshL = tagTerm(Side::Left, fresh(2));
  auto eqT = [](TTerm a, TTerm b) { return eq(SortSignature{{Int, Int}, Bool}, std::move(a), std::move(b)); };
  // f(?fresh_2) and f(x_R) under ?fresh_2 = x_R + 1: asked, and refuted.
  auto shifted = pairOf(tagTerm(Side::Left, f1("f", fresh(2))), tagTerm(Side::Right, f1("f", x)),
                        {eqT(freshL, tagTerm(Side::Right, plus(x, num(1))))});
  // x_L and x_R are different variables: equal only when the constraint says so.
  auto joined = pairOf(xL, xR, {eqT(xL, xR)});
  std::vector<bool> results;
  // Answers are taken in order: sat refutes the shifted pair, and unsat confirms the joined one.
  // The counter starts at 5 and stays there.
  Dialogue d = talk("sat\nunsat\n", 5, [&](Analysis& a) {
    results.push_back(isTrivialCP(a, sys, shifted));
    results.push_back(isTrivialCP(a, sys, joined));
  });
  EXPECT_EQ(results, (std::vector<bool>{false, true}));
  EXPECT_EQ(d.queries(),
            (std::vector<std::string>{
                "(declare-fun ?fresh_2 () Int) (declare-fun x_0_R () Int) "
                "(assert (and (not (=> (= ?fresh_2 (+ x_0_R 1)) (= ?fresh_2 x_0_R)))))",
                "(declare-fun x_0_L () Int) (declare-fun x_0_R () Int) "
                "(assert (and (not (=> (= x_0_L x_0_R) (= x_0_L x_0_R)))))"}));
  EXPECT_EQ(d.counter, 5);
}

TEST(IsTrivialCP, WithoutAQuery) {
  SSys sys = intSystem({});
  TTerm xL = tagTerm(Side::Left, x), xR = tagTerm(Side::Right, x);
  // Applies the theory symbol > to two tagged terms, giving the constraint x_L > 0 in the first
  // case.
  auto gtT = [](TTerm a, TTerm b) { return TTerm::Fun(logicSym(">", {Int, Int}, Bool), {std::move(a), std::move(b)}); };
  TTerm zero = tagTerm(Side::Left, num(0));
  struct Case {
    const char* what;
    CriticalPair<FId, VId> pair;
    bool expected;
  };
  const Case cases[] = {
      {"the right variable is not in the constraint", pairOf(xL, xR, {gtT(xL, zero)}), false},
      {"different sides and no constraint", pairOf(xL, xR, {}), false},
      {"equal sides", pairOf(tagTerm(Side::Left, f1("g", x)), tagTerm(Side::Left, f1("g", x)), {}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bool result = !c.expected;
    // The empty answer string means that every case must be decided without a query.
    Dialogue d = talk("", 0, [&](Analysis& a) { result = isTrivialCP(a, sys, c.pair); });
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(d.text(), "");
  }
}

// ---------------------------------------------------------------------------
// resp

TEST(Resp, EveryVariableOfTheSetMustBeMappedToAConstant) {
  using Sub = Subst<FId, VId>;
  VId vx = x.var(), vy = y.var();
  int tested = 0;
  // Counts its calls and rejects every symbol. The constant cases still hold, so the result does
  // not follow the test, while the counter shows that the test is called.
  auto rejectAll = [&](const FId&) {
    ++tested;
    return false;
  };
  struct Case {
    const char* what;
    Sub sigma;
    std::set<VId> vars;
    bool expected;
  };
  // resp holds when every variable of the set is bound to a term that is neither a variable nor
  // has arguments. The empty set holds with an empty substitution.
  const Case cases[] = {
      {"constants, values or not", Sub{{vx, c("a")}, {vy, num(3)}}, {vx, vy}, true},
      {"the empty set", Sub{}, {}, true},
      {"an unbound variable", Sub{{vx, c("a")}}, {vx, vy}, false},
      {"mapped to a variable", Sub{{vx, z}}, {vx}, false},
      {"mapped to a term with arguments", Sub{{vx, f1("g", c("a"))}}, {vx}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(resp(c.sigma, rejectAll, c.vars), c.expected);
  }
  EXPECT_GT(tested, 0) << "the symbol test is applied, though it does not decide";
}

// ---------------------------------------------------------------------------
// The same questions put to z3 itself.

TEST(ValidityWithZ3, KnownAnswers) {
  if (!testing_support::onPath("z3")) GTEST_SKIP() << "z3 is not installed";
  SSys sys = intSystem({});
  auto solver = chooseSolver(5, false, ExtSolver::Z3);
  // The expected answers: x >= 0 and x < y is refuted (for example x = -1), and x > 1 implies x >
  // 0 is valid. x + 1 against y + 1 under x = y is trivial. x + 1 against 1 + x needs x = 1, which
  // x >= 0 does not force but x = 1 does.
  auto out = eval(*solver, Logic::QF_LIA, false, 0, [&](Analysis& a) {
    return std::vector<std::optional<bool>>{
        validGuard(a, SGuard{ge(x, num(0)), lt(x, y)}),
        validGuard(a, SGuard{imp(gt(x, num(1)), gt(x, num(0)))}),
        trivialConstrainedEq(a, sys, cterm(consEq(plus(x, num(1)), plus(y, num(1))), {eqI(x, y)})),
        trivialConstrainedEq(a, sys, cterm(consEq(plus(x, num(1)), plus(num(1), x)), {ge(x, num(0))})),
        trivialConstrainedEq(a, sys, cterm(consEq(plus(x, num(1)), plus(num(1), x)), {eqI(x, num(1))}))};
  });
  // The solver is stopped before the assertions, since a failing ASSERT_EQ would return early and
  // leave it running.
  solver->forceStop();
  ASSERT_EQ(out.index(), 1u);
  EXPECT_EQ(std::get<1>(out), (std::vector<std::optional<bool>>{false, true, true, false, true}));
}

}  // namespace
}  // namespace varnu
