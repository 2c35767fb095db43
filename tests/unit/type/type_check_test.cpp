// Type checking: sort compatibility, the verdict on root sorts, the fatal
// defects with their messages, and the order in which a system still being
// built reports its defects.
#include <gtest/gtest.h>

#include "lctrs/builders.hpp"
#include "data/sexpr.hpp"
#include "name_keyed.hpp"
#include "type/infer.hpp"
#include "type/type_check.hpp"

namespace varnu {
namespace {
using namespace test;

const Sort A = psort("A");

// Only the rules and value tests are set. Numerals, "nil" and the built-in top are values, and
// only numerals get a value sort (Int), so nil is a value without a sort.
LCTRS<FId, VId> withRules(std::vector<SRule> rules) {
  LCTRS<FId, VId> s;
  s.rules = std::move(rules);
  s.valueCheck = [](const FId& f) {
    return f.isFId() ? isNumeral(f.name()) || f.name() == "nil" : f.kind() == FIdKind::Top;
  };
  s.valueSort = [](const FId& f) -> std::optional<Sort> {
    if (f.isFId() && isNumeral(f.name())) return Int;
    return std::nullopt;
  };
  return s;
}

// Symbols are rendered by plainName and variables by keyedName, which gives messages such as x_0.
bool check(std::vector<SRule> rules) { return typeCheck(plainName, keyedName, withRules(std::move(rules))); }

// These build theory applications whose signatures keep the parameter A; r is a user constant of
// sort Real.
STerm ite(STerm c, STerm a, STerm b) {
  return app(logicSym("ite", {Bool, A, A}, A), {std::move(c), std::move(a), std::move(b)});
}
STerm equal(STerm a, STerm b) { return app(logicSym("=", {A, A}, Bool), {std::move(a), std::move(b)}); }
STerm tt() { return app(logicSym("true", {}, Bool)); }
STerm r() { return app(userSym("r", {}, Real)); }

// numericCompatible(expected, actual) returns the sort to use and whether the two fit. A parameter
// yields the other sort; Int and Real give Real in either order. A mismatch returns the expected
// sort with false, and the unresolved "?1" does not fit Bool.
TEST(NumericCompatible, Cases) {
  struct Case {
    Sort e, a, want;
    bool ok;
  };
  const Case cases[] = {
      {A, Int, Int, true},       {Int, A, Int, true},        {A, psort("B"), psort("B"), true},
      {Int, Real, Real, true},   {Real, Int, Real, true},    {Int, Int, Int, true},
      {Int, Bool, Int, false},   {sort("Nat"), sort("Nat"), sort("Nat"), true},
      {Bool, sort("?1"), Bool, false},
  };
  for (const auto& c : cases) {
    auto [s, ok] = numericCompatible(c.e, c.a);
    EXPECT_EQ(s, c.want) << c.e.name << " " << c.a.name;
    EXPECT_EQ(ok, c.ok) << c.e.name << " " << c.a.name;
  }
}

TEST(TypeCheck, WellSortedRulesPass) {
  STerm x = v("x", 0);
  // An empty rule list passes.
  EXPECT_TRUE(check({}));
  EXPECT_TRUE(check({
      createRule(f1("f", x), plus(x, num(1)), {gt(x, num(0))}),
      // Real where Int is expected and Int where Real is expected.
      createRule(f1("f", r()), f1("f", app(userSym("g", {Real}, Real), {c("k")})), {}),
      // Equality with a parameter takes an Int and a Bool argument alike.
      createRule(c("k"), num(2), {equal(num(1), tt())}),
      // A parameter result in a parameter position.
      createRule(c("k"), f1("f", ite(tt(), ite(tt(), x, num(1)), num(2))), {}),
  }));
}

// Differing root sorts make check return false instead of exiting.
TEST(TypeCheck, DifferentRootSortsGiveFalse) {
  STerm x = v("x", 0);
  // Int and Real are compatible inside terms but not as root sorts.
  EXPECT_FALSE(check({createRule(c("k"), r(), {})}));
  // A parameter result at the root differs from a concrete root sort.
  EXPECT_FALSE(check({createRule(f1("f", x), ite(tt(), x, x), {})}));
}

// Rules are checked in order, and the first verdict ends the check. With rootsDiffer first the
// result is false and badGuard is never reached. In the other order, the Int guard (+ x 1) where
// Bool is expected exits.
TEST(TypeCheck, RulesAreVisitedInOrder) {
  STerm x = v("x", 0);
  SRule badGuard = createRule(f1("f", x), x, {plus(x, num(1))});
  SRule rootsDiffer = createRule(c("k"), r(), {});
  EXPECT_FALSE(check({rootsDiffer, badGuard}));
  EXPECT_EXIT(check({badGuard, rootsDiffer}), testing::ExitedWithCode(1),
              "^varnu: Type checking failed at term \\(\\+ x_0 1\\) in rule \\(f x_0\\) -> x_0 \\[\\(\\+ x_0 1\\)\\]\n$");
}

struct Fatal {
  const char* what;
  SRule rule;
  std::string message;
};

TEST(TypeCheck, DefectsAreFatal) {
  STerm x = v("x", 0);
  STerm b = v("b", 1, Bool);
  const FId pick = logicSym("pick", {}, A);
  // Several guards are shown joined under and. Value 3 in a guard is Int where Bool is expected.
  // The argument count is checked before the result sort, and in ite(true, 1, true) A is first
  // bound to Int, so true fails.
  const std::vector<Fatal> cases = {
      {"guard of sort Int, two guard terms", createRule(f1("f", x), x, {gt(x, num(0)), plus(x, num(1))}),
       "Type checking failed at term \\(\\+ x_0 1\\) in rule \\(f x_0\\) -> x_0 \\[\\(and \\(> x_0 0\\) \\(\\+ x_0 1\\)\\)\\]"},
      {"variable of the wrong sort", createRule(f1("f", b), num(1), {}),
       "Type checking failed at term b_1 in rule \\(f b_1\\) -> 1"},
      {"value of the wrong sort", createRule(c("k"), num(1), {num(3)}),
       "Type checking failed at term 3 in rule k -> 1 \\[3\\]"},
      {"built-in connectives", createRule(c("k"), num(1), {app(FId::neg(), {num(3)})}),
       "Type checking failed at term 3 in rule k -> 1 \\[\\(not 3\\)\\]"},
      {"parameter result without arguments", createRule(c("k"), f1("f", app(pick)), {}),
       "Polymorphic sort was not assigned a specific sort\\."},
      {"value with argument sorts", createRule(c("k"), app(logicSym("5", {Int}, Int)), {}),
       "Wrong number of arguments for function symbol 5"},
      {"value without value sort", createRule(c("k"), app(logicSym("nil", {}, Int)), {}),
       "While type checking cannot find sort of value\\."},
      {"argument count before result sort", createRule(c("k"), num(1), {app(userSym("f", {Int}, Int), {x, x})}),
       "Wrong number of arguments for function symbol f"},
      {"built-in with the wrong count", createRule(c("k"), num(1), {app(FId::conj(), {tt()})}),
       "Wrong number of arguments for function symbol and"},
      // A parameter stands for one sort.
      {"parameter bound twice", createRule(c("k"), f1("f", ite(tt(), num(1), tt())), {}),
       "Type checking failed at term true in rule k -> \\(f \\(ite true 1 true\\)\\)"},
      {"parameter result in the wrong position", createRule(c("k"), f1("f", ite(tt(), tt(), tt())), {}),
       "Type checking failed at term \\(ite true true true\\) in rule k -> \\(f \\(ite true true true\\)\\)"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.what);
    std::vector<SRule> rules{cs.rule};
    // Each rule is checked alone, and check must exit with status 1 and exactly the message line.
    EXPECT_EXIT(check(rules), testing::ExitedWithCode(1), "^varnu: " + cs.message + "\n$");
  }
  // The renderings of names come from the caller; a fresh variable has its own.
  auto loud = [](const std::string& s) { return "<" + s + ">"; };
  auto byName = [](const NVar& nv) { return nv.first; };
  SRule freshRule = createRule(f1("f", STerm::Var(VId::fresh(3, Bool))), num(1), {});
  EXPECT_EXIT(typeCheck(loud, byName, withRules({freshRule})), testing::ExitedWithCode(1),
              "^varnu: Type checking failed at term \\?fresh_3 in rule \\(<f> \\?fresh_3\\) -> <1>\n$");
  SRule varRule = createRule(f1("f", v("y", 7, Bool)), num(1), {});
  EXPECT_EXIT(typeCheck(loud, byName, withRules({varRule})), testing::ExitedWithCode(1),
              "at term y in rule \\(<f> y\\) -> <1>\n$");
}

// checkTermSort returns the sort it settled on. Int under expected Real gives Real, and 1 under A
// gives Int. ite with Real and Int branches under A gives Real, while under expected Int the
// result stays Int.
TEST(CheckTermSort, ReturnsTheSortFound) {
  auto sys = withRules({});
  SRule any = createRule(c("k"), c("k"), {});
  auto run = [&](const Sort& e, const STerm& t) {
    return checkTermSort(plainName, keyedName, sys.valueCheck, sys.valueSort, any, e, t);
  };
  EXPECT_EQ(run(Real, num(1)), Real);
  EXPECT_EQ(run(A, num(1)), Int);
  EXPECT_EQ(run(A, ite(tt(), r(), num(1))), Real);
  EXPECT_EQ(run(Int, ite(tt(), num(1), r())), Int);
}

// ---------------------------------------------------------------------------
// Systems still being built: conversion and check interleave.

TEST(TypeCheckWhileSorting, CheckFailureBeforeALaterConversionFailure) {
  // f(pick, k): the parameter result of pick fails before k, which has no
  // declaration, is converted.
  NLCTRS sys = intTheory();
  // pick has the parameter result A and no arguments; k has no declaration at all.
  sys.logicFuns[{"pick", 0}] = {sig({}, A), std::nullopt};
  sys.funs[{"f", 2}] = sig({Int, Int}, Int);
  NTerm t = nf("f", {nf("pick"), nf("k")});
  sys.rules = {nrule(t, t)};
  SortedLCTRS s = sortLCTRS(sys);
  // typeCheck converts and checks each term as it goes, so pick's unassigned parameter exits
  // first. Reading system() converts without checking and meets the missing k instead.
  EXPECT_EXIT(typeCheck(plainName, keyedName, s), testing::ExitedWithCode(1),
              "^varnu: Polymorphic sort was not assigned a specific sort\\.\n$");
  EXPECT_EXIT(s.system(), testing::ExitedWithCode(1), "^varnu: Sort for function symbol missing: k\n$");
}

// The first rule's roots differ (Int vs Bool), so false comes back before the second rule, whose g
// has arity 2 but one argument sort, is converted. Swapping the rules makes that conversion
// failure fatal.
TEST(TypeCheckWhileSorting, RootSortsDifferBeforeALaterRuleIsConverted) {
  NLCTRS sys = intTheory();
  sys.funs[{"a", 0}] = sig({}, Int);
  sys.funs[{"b", 0}] = sig({}, Bool);
  sys.funs[{"g", 2}] = sig({Int}, Int);
  sys.rules = {nrule(nf("a"), nf("b")), nrule(nf("g", {nf("a"), nf("a")}), nf("a"))};
  SortedLCTRS s = sortLCTRS(sys);
  EXPECT_FALSE(typeCheck(plainName, keyedName, s));
  std::swap(sys.rules[0], sys.rules[1]);
  SortedLCTRS t = sortLCTRS(sys);
  EXPECT_EXIT(typeCheck(plainName, keyedName, t), testing::ExitedWithCode(1), "Arity and sort mismatch for symbol g");
}

// p's result is Bool where f's is Int, so the check returns false, and the undeclared missing is
// never converted.
TEST(TypeCheckWhileSorting, ResultComparedBeforeArgumentsAreRead) {
  // The right side's root sort is read first; its argument's defect is not.
  NLCTRS sys = intTheory();
  sys.funs[{"f", 1}] = sig({Int}, Int);
  sys.funs[{"p", 1}] = sig({Int}, Bool);
  NTerm x = nv("x", 0);
  NRule r1 = nrule(nf("f", {x}), nf("p", {nf("missing")}));
  sys.rules = {r1};
  sys.ruleVars[r1] = {{{"x", 0}, Int}};
  EXPECT_FALSE(typeCheck(plainName, keyedName, sortLCTRS(sys)));
}

// deriveTypes infers f's missing signature from the rules, Int Int -> Int, and then the derived
// system passes the check.
TEST(TypeCheckWhileSorting, DerivedSystemCheckedThenRead) {
  NLCTRS sys = intTheory();
  sys.funs[{"f", 2}] = std::nullopt;
  sys.funs[{"g", 1}] = sig({Int}, Int);
  NTerm x = nv("x", 0);
  NTerm y = nv("y", 1);
  sys.rules = {nrule(nf("f", {x, y}), nf("g", {nf("-", {x, nf("1")})}), {nf(">", {x, y})}),
               nrule(nf("f", {x, y}), nf("g", {nf("ite", {nf("=", {x, y}), x, y})}))};
  SortedLCTRS s = deriveTypes(sys);
  EXPECT_TRUE(typeCheck(plainName, keyedName, s));
  // After the check the finished system is read. Its two user symbols are f and g, ordered with f
  // first, and the inferred variable sorts render as x_0 and y_1.
  const auto& out = s.system();
  EXPECT_TRUE(checkLhsRules(out.rules));
  ASSERT_EQ(out.funs.size(), 2u);
  EXPECT_EQ(out.funs.begin()->first, userSym("f", {Int, Int}, Int));
  EXPECT_EQ(toSExpr(out.rules[1]), "(f x_0 y_1) -> (g (ite (= x_0 y_1) x_0 y_1))");
  // Checking again reads the finished rules.
  EXPECT_TRUE(typeCheck(plainName, keyedName, s));
  EXPECT_TRUE(typeCheck(plainName, keyedName, out));
}

TEST(TypeCheckWhileSorting, MessageShowsTheConvertedTermAndRule) {
  NLCTRS sys = intTheory();
  sys.funs[{"f", 1}] = sig({Int}, Int);
  NTerm x = nv("x", 0);
  NRule r1 = nrule(nf("f", {x}), x, {nf("+", {x, nf("1")}), nf(">", {x, nf("0")})});
  sys.rules = {r1};
  sys.ruleVars[r1] = {{{"x", 0}, Int}};
  SortedLCTRS s = sortLCTRS(sys);
  // The message shows the converted term and the guards joined under and, in their original order.
  EXPECT_EXIT(typeCheck(plainName, keyedName, s), testing::ExitedWithCode(1),
              "^varnu: Type checking failed at term \\(\\+ x_0 1\\) in rule \\(f x_0\\) -> x_0 "
              "\\[\\(and \\(\\+ x_0 1\\) \\(> x_0 0\\)\\)\\]\n$");
}

}  // namespace
}  // namespace varnu
