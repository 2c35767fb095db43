// Guard queries, calculation rules and critical pairs, against a scripted
// stand-in solver (for the exact dialogue) and the real z3.
#include <gtest/gtest.h>

#include "../lctrs/builders.hpp"
#include "rewriting/critical_pair.hpp"
#include "solver_test_support.hpp"

namespace varnu {
namespace {
using namespace test;
using testing_support::TempDir;

using SPair = CriticalPair<FId, VId>;

// A sorted system over Int with the usual value test.
LCTRS<FId, VId> intSystem(std::vector<SRule> rules) {
  // intSystem starts from an empty system, installs the given rules and fixes the logic to QF_LIA,
  // so every solver dialogue in these tests runs under linear integer arithmetic.
  auto s = updateRules(emptyLCTRS<FId, VId>(), std::move(rules));
  s.logic = Logic::QF_LIA;
  // A symbol counts as a value when its name is non-empty and either starts with a digit or is
  // exactly "true": "12" passes, "a" does not. The cast to unsigned char keeps std::isdigit
  // defined for chars above 127.
  s.valueCheck = [](const FId& f) {
    return isFIdValue<std::string>(
        [](const std::string& n) { return !n.empty() && (std::isdigit(static_cast<unsigned char>(n[0])) || n == "true"); },
        f);
  };
  return s;
}

// Runs m against the scripted stand-in and returns the commands it received.
template <class M>
std::string scriptedRun(const std::string& replies, M&& m) {
  TempDir dir;
  auto solver = startSolver(testing_support::scripted(dir, replies), false);
  // run, unlike eval, sends no set-logic, so the log holds only the commands the computation
  // itself caused. The counter starts at 0, which fixes the ?fresh numbers the tests expect.
  auto out = run(std::forward<M>(m), Reference{Logic::QF_LIA, false, solver.get()}, 0);
  solver->forceStop();
  std::string log;
  auto lines = testing_support::readLines(dir.file("log"));
  for (std::size_t i = 2; i < lines.size(); ++i) log += lines[i] + "\n";  // past the start-up
  // A failed computation is appended as an "ERROR" line, so one string comparison checks both the
  // dialogue and the error.
  if (std::holds_alternative<Error>(out.outcome)) log += "ERROR " + std::get<Error>(out.outcome).message + "\n";
  return log;
}

TEST(SatGuard, ExactDialogue) {
  STerm x = v("x", 0), y = v("y", 1);
  auto le = [](STerm a, STerm b) { return app(logicSym("<=", {Int, Int}, Bool), {std::move(a), std::move(b)}); };
  std::optional<bool> answer;
  EXPECT_EQ(scriptedRun("", [&](Analysis& a) { answer = satGuard(a, Guard<FId, VId>{gt(x, num(0)), le(x, y)}); }),
            "(push 1)\n(declare-fun x_0 () Int)\n(declare-fun y_1 () Int)\n"
            "(assert (and (> x_0 0) (<= x_0 y_1)))\n(check-sat)\n(pop 1)\n");
  EXPECT_EQ(answer, std::optional<bool>(true));
  // An empty guard declares nothing and asserts the literal true.
  EXPECT_EQ(scriptedRun("", [&](Analysis& a) { answer = satGuard(a, Guard<FId, VId>{}); }),
            "(push 1)\n(assert true)\n(check-sat)\n(pop 1)\n");
  // One term is still wrapped in "and"; a fresh variable and a variable-free term.
  STerm f4 = STerm::Var(VId::fresh(4, Int));
  scriptedRun("", [&](Analysis&) {});
  EXPECT_EQ(scriptedRun("", [&](Analysis& a) { satGuard(a, Guard<FId, VId>{gt(f4, num(0)), gt(num(1), num(0))}); }),
            "(push 1)\n(declare-fun ?fresh_4 () Int)\n(assert (and (> ?fresh_4 0) (> 1 0)))\n(check-sat)\n(pop 1)\n");
}

// Each script acknowledges the two start-up options, the push and the assert with four "success"
// lines, and the fifth reply answers check-sat. answer starts as true so that the change to false
// on "unsat" is observable.
TEST(SatGuard, AnswersAndUnknown) {
  std::optional<bool> answer = true;
  scriptedRun("success\nsuccess\nsuccess\nsuccess\nunsat\n", [&](Analysis& a) { answer = satGuard(a, Guard<FId, VId>{}); });
  EXPECT_EQ(answer, std::optional<bool>(false));
  // "unknown" becomes an empty optional, not an error; only smtResultCheck turns it into the error
  // message seen below.
  scriptedRun("success\nsuccess\nsuccess\nsuccess\nunknown\n", [&](Analysis& a) { answer = satGuard(a, Guard<FId, VId>{}); });
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_EQ(scriptedRun("success\nsuccess\nsuccess\nsuccess\nunknown\n", [&](Analysis& a) { smtResultCheck(satGuard(a, Guard<FId, VId>{})); }),
            "(push 1)\n(assert true)\n(check-sat)\n(pop 1)\nERROR Could not deduce satisfiability/validity of guard.\n");
}

// Names that are not plain SMT-LIB symbols, such as "1" or one containing a quote and a hash, are
// written between bars. A negative literal is sent as (- 1).
TEST(SatGuard, UnusualNamesAreQuotedAndNegativeValuesWrapped) {
  STerm odd = v("1", 3), quote = v("a\"b#", 0);
  EXPECT_EQ(scriptedRun("", [&](Analysis& a) { satGuard(a, Guard<FId, VId>{gt(odd, num(-1)), gt(quote, odd)}); }),
            "(push 1)\n(declare-fun |1_3| () Int)\n(declare-fun |a\"b#_0| () Int)\n"
            "(assert (and (> |1_3| (- 1)) (> |a\"b#_0| |1_3|)))\n(check-sat)\n(pop 1)\n");
}

// createCalcs makes, for each logic function with at least one argument, a rule f(x1..xn) -> r [r
// = f(x1..xn)] with n+1 fresh variables. The rules come out in the order +, =, not.
TEST(CreateCalcs, NumbersAndShapes) {
  auto s = intSystem({});
  s.logicFuns[logicSym("+", {Int, Int}, Int)] = {SortSignature{{Int, Int}, Int}, Prop::LeftAssoc};
  s.logicFuns[logicSym("not", {Bool}, Bool)] = {SortSignature{{Bool}, Bool}, std::nullopt};
  s.logicFuns[logicSym("true", {}, Bool)] = {SortSignature{{}, Bool}, std::nullopt};
  s.logicFuns[logicSym("=", {psort("A"), psort("A")}, Bool)] = {SortSignature{{psort("A"), psort("A")}, Bool},
                                                                 std::nullopt};
  // No solver is attached; building calculation rules only draws fresh numbers, starting here at
  // 10.
  Analysis a(Reference{}, 10);
  auto calcs = createCalcs(a, s);
  std::string text;
  for (const auto& r : calcs) text += toSExpr(r) + "\n";
  EXPECT_EQ(text,
            "(+ ?fresh_10 ?fresh_11) -> ?fresh_12 [(= ?fresh_12 (+ ?fresh_10 ?fresh_11))]\n"
            "(= ?fresh_13 ?fresh_14) -> ?fresh_15 [(= ?fresh_15 (= ?fresh_13 ?fresh_14))]\n"
            "(not ?fresh_16) -> ?fresh_17 [(= ?fresh_17 (not ?fresh_16))]\n");
  // 10 + 3 (for +) + 3 (for =) + 2 (for not) = 18. The nullary "true" gets no rule and draws no
  // number.
  EXPECT_EQ(a.counter(), 18);
  // The sort parameter A stays on the rule's variables; it is only fixed when a rule is placed in
  // an overlap.
  EXPECT_EQ(calcs[1].rule.lhs.arg(0).var().sort(), psort("A"));
  Analysis b(Reference{}, 3);
  // A system with no logic functions yields no rules and leaves the counter at 3.
  EXPECT_TRUE(createCalcs(b, intSystem({})).empty());
  EXPECT_EQ(b.counter(), 3);
}

// pairsText joins the multi-line printed form of each pair, one pair after another, so a whole
// result compares as one string.
std::string pairsText(const std::vector<SPair>& ps) {
  std::string out;
  for (const auto& p : ps) out += toSExpr(p) + "\n";
  return out;
}

// Runs a critical-pair computation on a real z3.
template <class M>
auto withZ3(int64_t counter, M&& m) {
  // eval sends set-logic QF_LIA before running m from the given counter. The result is either the
  // value m returns or an Error, which the callers test with holds_alternative.
  auto solver = chooseSolver(5, false, ExtSolver::Z3);
  auto out = eval(*solver, Logic::QF_LIA, false, counter, std::forward<M>(m));
  solver->forceStop();
  return out;
}

// With f(g(x)) -> a and g(b) -> c, the only real overlap puts g(b) -> c at position [0] of
// f(g(x)), with x := b. This gives top f(g(b)), left f(c) and right a. The outer rule's variables
// get the tag _R and the inner rule's the tag _L.
TEST(CriticalPairs, RuleOverlapsWorkedExample) {
  FId fg = userSym("f", {Int}, Int), g = userSym("g", {Int}, Int);
  auto sys = intSystem({createRule(app(fg, {app(g, {v("x")})}), c("a"), {}), createRule(app(g, {c("b")}), c("c"), {})});
  std::string log = scriptedRun("", [&](Analysis& a) {
    auto ps = computeRuleCPs(a, sys);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(toSExpr(ps[0]),
              "CriticalPair\n  Left rule: (g b) -> c\n  Right rule: (f (g x_0_R)) -> a\n  Critical pair: (f c) \u2248 a");
    EXPECT_EQ(toSExpr(ps[0].critP.top), "(f (g b))");
    EXPECT_EQ(ps[0].critP.leftPos, Position{0});
    EXPECT_FALSE(isOverlay(ps[0]));
    // Overlapping two user rules draws no fresh numbers.
    EXPECT_EQ(a.counter(), 0);
  });
  std::string one = "(push 1)\n(assert true)\n(check-sat)\n(pop 1)\n";
  // Each candidate overlap gets its own guard query, even when neither rule has a constraint.
  EXPECT_EQ(log, one + one + one) << "three candidates, one question each";
}

TEST(CriticalPairs, SelfOverlapsAndUnknown) {
  // f(x) -> g(x) overlapping itself at the root gives g(x) ≈ g(x), which is dropped. In extra, the
  // right side holds y, which is not in the left side, so the two renamed copies give y_1_L ≈
  // y_1_R and the pair is kept.
  auto trivial = intSystem({createRule(f1("f", v("x")), f1("g", v("x")), {})});
  auto extra = intSystem({createRule(f1("f", v("x")), v("y", 1), {})});
  scriptedRun("", [&](Analysis& a) { EXPECT_TRUE(computeRuleCPs(a, trivial).empty()); });
  scriptedRun("", [&](Analysis& a) {
    auto ps = computeRuleCPs(a, extra);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(toSExpr(ps[0].critP.left) + " " + toSExpr(ps[0].critP.right), "y_1_L y_1_R");
  });
  // "unknown" on a pair that would be dropped anyway still fails the whole computation.
  EXPECT_EQ(scriptedRun("success\nsuccess\nsuccess\nsuccess\nunknown\n", [&](Analysis& a) { computeRuleCPs(a, trivial); }),
            "(push 1)\n(assert true)\n(check-sat)\n(pop 1)\nERROR Could not deduce satisfiability/validity of guard.\n");
}

// Because x occurs in rule 2's constraint, unifying it with g(y) would bind a logical variable to
// a non-value term. Such a candidate is discarded before any query is sent.
TEST(CriticalPairs, LogicalVariablesBoundToTermsAreDroppedWithoutQuestion) {
  // f(g(y)) -> a against f(x) -> b [x > 0]: x is logical and meets g(y).
  FId g = userSym("g", {Int}, Int);
  auto sys = intSystem({createRule(f1("f", app(g, {v("y", 1)})), c("a"), {}),
                        createRule(f1("f", v("x")), c("b"), {gt(v("x"), num(0))})});
  std::string log = scriptedRun("", [&](Analysis& a) {
    auto ps = computeRuleCPs(a, sys);
    EXPECT_EQ(ps.size(), 0u);
  });
  // Candidates: (outer 1, inner 1) root, (outer 2, inner 2) root; the two mixed ones are dropped early.
  std::string one = "(push 1)\n(assert true)\n(check-sat)\n(pop 1)\n";
  // In rule 2's self-overlap, x_L is mapped to x_R. Both copies' constraints therefore become (>
  // x_0_R 0), and x_0_R is declared once.
  EXPECT_EQ(log, one + "(push 1)\n(declare-fun x_0_R () Int)\n(assert (and (> x_0_R 0) (> x_0_R 0)))\n(check-sat)\n(pop 1)\n");
}

// The x > 0 and y < 0 rules overlap in both directions, but each such guard is unsatisfiable for
// z3 and the pair is dropped. The z > -5 rule overlaps each of them both ways, which gives four
// pairs. Each pair's constraint lists the left rule's condition first and then the right rule's.
TEST(CriticalPairs, ConstraintsAndTagsWithRealZ3) {
  // f(x) -> g(x) [x > 0] and f(y) -> h(y) [y < 0]: unsatisfiable overlap.
  auto lt = [](STerm a, STerm b) { return app(logicSym("<", {Int, Int}, Bool), {std::move(a), std::move(b)}); };
  auto sys = intSystem({createRule(f1("f", v("x")), f1("g", v("x")), {gt(v("x"), num(0))}),
                        createRule(f1("f", v("y", 1)), f1("h", v("y", 1)), {lt(v("y", 1), num(0))}),
                        createRule(f1("f", v("z", 2)), f1("k", v("z", 2)), {gt(v("z", 2), num(-5))})});
  auto out = withZ3(0, [&](Analysis& a) { return pairsText(computeRuleCPs(a, sys)); });
  ASSERT_TRUE(std::holds_alternative<std::string>(out));
  // Constraints print -5 as a plain literal here; only the solver dialogue wraps negatives as (-
  // 1).
  EXPECT_EQ(std::get<std::string>(out),
            "CriticalPair\n  Left rule: (f z_2_L) -> (k z_2_L) [(> z_2_L -5)]\n  Right rule: (f x_0_R) -> (g x_0_R) [(> x_0_R 0)]\n"
            "  Critical pair: (k x_0_R) \u2248 (g x_0_R) [(and (> x_0_R -5) (> x_0_R 0))]\n"
            "CriticalPair\n  Left rule: (f z_2_L) -> (k z_2_L) [(> z_2_L -5)]\n  Right rule: (f y_1_R) -> (h y_1_R) [(< y_1_R 0)]\n"
            "  Critical pair: (k y_1_R) \u2248 (h y_1_R) [(and (> y_1_R -5) (< y_1_R 0))]\n"
            "CriticalPair\n  Left rule: (f x_0_L) -> (g x_0_L) [(> x_0_L 0)]\n  Right rule: (f z_2_R) -> (k z_2_R) [(> z_2_R -5)]\n"
            "  Critical pair: (g z_2_R) \u2248 (k z_2_R) [(and (> z_2_R 0) (> z_2_R -5))]\n"
            "CriticalPair\n  Left rule: (f y_1_L) -> (h y_1_L) [(< y_1_L 0)]\n  Right rule: (f z_2_R) -> (k z_2_R) [(> z_2_R -5)]\n"
            "  Critical pair: (h z_2_R) \u2248 (k z_2_R) [(and (< z_2_R 0) (> z_2_R -5))]\n");
}

// computeCalcCPs places the calculation rules of + and - inside each system rule. Rule 1 gives one
// pair at [0], and rule 3 gives one pair at each of [0] and [1]. Rule 2 gives none, since unifying
// with + would bind a calculation variable to g(x).
TEST(CriticalPairs, CalculationPairs) {
  FId plusF = logicSym("+", {Int, Int}, Int), negF = logicSym("-", {Int}, Int);
  auto sys = intSystem({createRule(f1("f", plus(v("x"), num(1))), f1("f", v("x")), {}),
                        createRule(f1("f", plus(f1("g", v("x")), num(1))), c("a"), {}),
                        createRule(f2("h", plus(v("x"), num(1)), plus(v("z", 2), num(2))), c("a"), {})});
  sys.logicFuns[plusF] = {SortSignature{{Int, Int}, Int}, Prop::LeftAssoc};
  sys.logicFuns[negF] = {SortSignature{{Int}, Int}, std::nullopt};
  auto out = withZ3(100, [&](Analysis& a) {
    auto ps = computeCalcCPs(a, sys);
    // Each of the three rules gets a fresh set of calculation rules: 3 numbers for + and 2 for -,
    // so 5 per rule. The blocks start at 100, 105 and 110.
    EXPECT_EQ(a.counter(), 100 + 3 * 5);
    return pairsText(ps);
  });
  ASSERT_TRUE(std::holds_alternative<std::string>(out));
  // The "-" entry orders after "+": each rule's "+" rule uses the first three numbers of its block.
  EXPECT_EQ(std::get<std::string>(out),
            "CriticalPair\n  Left rule: (+ ?fresh_100_L ?fresh_101_L) -> ?fresh_102_L [(= ?fresh_102_L (+ ?fresh_100_L ?fresh_101_L))]\n"
            "  Right rule: (f (+ x_0_R 1)) -> (f x_0_R)\n"
            "  Critical pair: (f ?fresh_102_L) \u2248 (f x_0_R) [(= ?fresh_102_L (+ x_0_R 1))]\n"
            "CriticalPair\n  Left rule: (+ ?fresh_110_L ?fresh_111_L) -> ?fresh_112_L [(= ?fresh_112_L (+ ?fresh_110_L ?fresh_111_L))]\n"
            "  Right rule: (h (+ x_0_R 1) (+ z_2_R 2)) -> a\n"
            "  Critical pair: (h ?fresh_112_L (+ z_2_R 2)) \u2248 a [(= ?fresh_112_L (+ x_0_R 1))]\n"
            "CriticalPair\n  Left rule: (+ ?fresh_110_L ?fresh_111_L) -> ?fresh_112_L [(= ?fresh_112_L (+ ?fresh_110_L ?fresh_111_L))]\n"
            "  Right rule: (h (+ x_0_R 1) (+ z_2_R 2)) -> a\n"
            "  Critical pair: (h (+ x_0_R 1) ?fresh_112_L) \u2248 a [(= ?fresh_112_L (+ z_2_R 2))]\n");
}

// ite's sort parameter A is instantiated to Int by the overlap with x and y. With the counter at
// 0, the calculation rule uses ?fresh_0 to ?fresh_3.
TEST(CriticalPairs, CalculationPairsOfSymbolsWithSortParameters) {
  // f(ite(b, x, y)) -> x: the result variable of ite's calculation rule stands
  // for an integer at the overlap, and the solver is told so.
  const Sort A = psort("A");
  FId ite = logicSym("ite", {Bool, A, A}, A);
  auto sys = intSystem({createRule(f1("f", app(ite, {v("b", 0, Bool), v("x", 1), v("y", 2)})), v("x", 1), {})});
  sys.logicFuns[ite] = {SortSignature{{Bool, A, A}, A}, std::nullopt};
  std::vector<SPair> pairs;
  std::string log = scriptedRun("", [&](Analysis& a) { pairs = computeCalcCPs(a, sys); });
  // The unifier replaces ?fresh_0, ?fresh_1 and ?fresh_2 by b, x and y, so only the result
  // variable ?fresh_3 is declared, and it is declared as Int.
  EXPECT_EQ(log,
            "(push 1)\n(declare-fun ?fresh_3 () Int)\n(declare-fun b_0_R () Bool)\n(declare-fun x_1_R () Int)\n"
            "(declare-fun y_2_R () Int)\n(assert (and (= ?fresh_3 (ite b_0_R x_1_R y_2_R))))\n(check-sat)\n(pop 1)\n");
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairsText(pairs),
            "CriticalPair\n  Left rule: (ite ?fresh_0_L ?fresh_1_L ?fresh_2_L) -> ?fresh_3_L "
            "[(= ?fresh_3_L (ite ?fresh_0_L ?fresh_1_L ?fresh_2_L))]\n"
            "  Right rule: (f (ite b_0_R x_1_R y_2_R)) -> x_1_R\n"
            "  Critical pair: (f ?fresh_3_L) \u2248 x_1_R [(= ?fresh_3_L (ite b_0_R x_1_R y_2_R))]\n");
  // The whole pair speaks of integers: the left term, the rule and the unifier.
  EXPECT_EQ(pairs[0].critP.left.arg(0).var().value.sort(), Int);
  EXPECT_EQ(pairs[0].innerRule.rule.lhs.arg(1).var().value.sort(), Int);
  for (const auto& [x, t] : pairs[0].critP.subst) EXPECT_FALSE(isPolySort(x.value.sort()));
}

// With no rules and no logic functions there is nothing to overlap: no query is sent, the log
// stays empty and the counter stays at 0.
TEST(CriticalPairs, EmptySystemAsksNothing) {
  auto sys = intSystem({});
  EXPECT_EQ(scriptedRun("", [&](Analysis& a) {
              EXPECT_TRUE(computeCPs(a, sys).empty());
              EXPECT_EQ(a.counter(), 0);
            }),
            "");
}

}  // namespace
}  // namespace varnu
