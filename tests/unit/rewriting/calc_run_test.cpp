// The searches take calculation steps without building the calculation rules
// of each run: the same steps, in the same order, with the same fresh numbers
// as calcRed and calcRedRoot over the rules createCalcs makes.
#include <gtest/gtest.h>

#include "rewriting/steps.hpp"
#include "rewriting_test_support.hpp"

namespace varnu {
namespace {
using namespace test;

const STerm x = v("x", 0), y = v("y", 1);

STerm times(STerm p, STerm q) { return app(logicSym("*", {Int, Int}, Int), {std::move(p), std::move(q)}); }
STerm plus3(STerm p, STerm q, STerm r) { return app(kPlus, {std::move(p), std::move(q), std::move(r)}); }

TEST(CalcRun, StepsAndFreshNumbersAreThoseOfTheBuiltRules) {
  SSys sys = intSystem({});
  sys.logicFuns[logicSym("*", {Int, Int}, Int)] = {SortSignature{{Int, Int}, Int}, std::nullopt};
  sys.logicFuns[logicSym(">", {Int, Int}, Bool)] = {SortSignature{{Int, Int}, Bool}, std::nullopt};
  const SCTerm terms[] = {
      cterm(plus(times(x, num(2)), plus(num(1), y)), {gt(x, y)}),
      cterm(times(plus(x, num(1)), plus(num(3), num(4))), {gt(x, num(0))}),
      cterm(consEq(plus(num(1), num(2)), times(x, y)), {gt(x, y)}),
      // An application with more arguments than the rule's is no redex.
      cterm(plus3(num(1), num(2), num(3))),
      cterm(f1("g", times(num(5), num(6)))),
      cterm(x, {gt(x, num(0))}),
  };
  const std::optional<Position> filters[] = {std::nullopt, Position{0}, Position{1}, Position{0, 1}};
  for (const auto& t : terms) {
    for (const auto& filter : filters) {
      SCOPED_TRACE(show(t));
      Analysis built(Reference{}, 20), lazy(Reference{}, 20);
      auto rules = createCalcs(built, sys);
      detail::CalcRun<std::string, NVar> run(lazy, sys);
      EXPECT_EQ(lazy.counter(), built.counter());
      EXPECT_EQ(show(calcRedWith(lazy, run, filter, t)), show(calcRed(sys, filter, rules, t)));
    }
    Analysis built(Reference{}, 7), lazy(Reference{}, 7);
    auto rules = createCalcs(built, sys);
    detail::CalcRun<std::string, NVar> run(lazy, sys);
    std::vector<SCTerm> rootSteps;
    ConstraintView<FId, VId> view(lazy, t.constraint);
    run.steps(std::nullopt, t, view, true, rootSteps);
    EXPECT_EQ(show(rootSteps), show(calcRedRoot(sys, rules, t)));
  }
}

// Every variable of t and every equation's signature, in a form that shows sorts.
void collectSorts(const STerm& t, std::vector<Sort>& out) {
  if (t.isVar()) {
    out.push_back(t.var().sort());
    return;
  }
  if (t.root().kind() == FIdKind::Eq) {
    for (const auto& s : t.root().signature().args) out.push_back(s);
  }
  for (const auto& a : t.args()) collectSorts(a, out);
}

TEST(CalcRun, SortParametersTakeTheSortsOfTheRedex) {
  // ite has Bool A A -> A: its result variable is declared to the solver, so
  // it must have the sort of the redex, never the parameter itself.
  const Sort A = psort("A");
  SSys sys = intSystem({});
  FId ite = logicSym("ite", {Bool, A, A}, A);
  sys.logicFuns[ite] = {SortSignature{{Bool, A, A}, A}, std::nullopt};
  sys.logicFuns[logicSym("=", {A, A}, Bool)] = {SortSignature{{A, A}, Bool}, std::nullopt};
  const STerm b = v("b", 3, Bool);
  const SGuard known{b, gt(x, num(0)), gt(y, num(0))};
  struct Case {
    const char* what;
    SCTerm t;
    Sort result;
  };
  const Case cases[] = {
      {"over integers", cterm(f1("g", app(ite, {b, x, num(0)})), known), Int},
      {"over Booleans", cterm(app(ite, {b, b, app(logicSym("true", {}, Bool))}), known), Bool},
      {"= on integers", cterm(app(logicSym("=", {A, A}, Bool), {x, y}), known), Bool},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Analysis built(Reference{}, 20), lazy(Reference{}, 20);
    auto rules = createCalcs(built, sys);
    detail::CalcRun<std::string, NVar> run(lazy, sys);
    auto viaRules = calcRed(sys, std::nullopt, rules, c.t);
    auto viaRun = calcRedWith(lazy, run, std::nullopt, c.t);
    ASSERT_EQ(viaRules.size(), 1u);
    ASSERT_EQ(viaRun.size(), 1u);
    for (const auto* steps : {&viaRules, &viaRun}) {
      const SCTerm& step = steps->front();
      SGuard g = step.constraint.flatten(lazy);
      const STerm& equation = g.back();
      EXPECT_EQ(equation.arg(0).var().sort(), c.result);
      std::vector<Sort> sorts;
      collectSorts(step.term, sorts);
      for (const auto& t : g) collectSorts(t, sorts);
      for (const auto& s : sorts) EXPECT_FALSE(isPolySort(s)) << s.name;
    }
    // Both give the very same terms, sorts included.
    EXPECT_EQ(viaRun.front().term, viaRules.front().term);
    EXPECT_EQ(viaRun.front().constraint.flatten(lazy), viaRules.front().constraint.flatten(lazy));
  }
}

}  // namespace
}  // namespace varnu
