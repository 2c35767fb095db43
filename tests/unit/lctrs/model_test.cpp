// Identifiers, constrained rules and the rewrite-system record.
#include <gtest/gtest.h>

#include "builders.hpp"
#include "data/lctrs/lctrs.hpp"
#include "data/sexpr.hpp"

namespace varnu {
namespace {
using namespace test;

// A parameter sort named Bool is not the theory sort Bool, so the kind of sort takes part in
// equality. The plain sort Real orders before the parameter sort A. Names compare by character
// code, so the prefix "In" precedes "Int" and "Z" precedes "a".
TEST(Sort, EqualityAndOrder) {
  EXPECT_EQ(sort("Bool"), boolSort());
  EXPECT_NE(psort("Bool"), boolSort());
  EXPECT_LT(sort("Real"), psort("A"));
  EXPECT_LT(sort("Bool"), sort("Int"));
  EXPECT_LT(sort("In"), sort("Int"));
  EXPECT_LT(sort("Z"), sort("a"));
  EXPECT_EQ(toSExpr(psort("A")), "A");
}

// Among user and theory symbols a shorter argument list comes first, then the argument sorts
// decide (Bool before Int), then a user symbol precedes a theory symbol of equal signature. After
// these come consEq, eq, conj, top, neg and imp in that order. A consEq over Real preceding an eq
// over Int shows that the alternative decides before the signature.
TEST(FId, OrderBySignatureThenKindThenAlternative) {
  EXPECT_LT(userSym("f", {Int}, Int), userSym("f", {Int, Int}, Int));
  EXPECT_LT(userSym("f", {Bool, Bool}, Int), userSym("f", {Int}, Int));
  EXPECT_LT(userSym("f", {Int}, Int), logicSym("f", {Int}, Int));
  EXPECT_LT(userSym("zzz", {}, Int), FId::consEq({{Int, Int}, Int}));
  EXPECT_LT(FId::consEq({{Real}, Real}), FId::eq({{Int}, Int}));
  EXPECT_LT(FId::eq({{Int}, Int}), FId::conj());
  EXPECT_LT(FId::conj(), FId::top());
  EXPECT_LT(FId::top(), FId::neg());
  EXPECT_LT(FId::neg(), FId::imp());
  EXPECT_EQ(FId::eq({{Int, Int}, Bool}), FId::eq({{Int, Int}, Bool}));
}

// A named variable orders before a fresh one, even when its sort is Bool and the fresh one's is
// Int. Fresh numbers and variable indices compare as integers, so 2 precedes 10 where text order
// would not.
TEST(VId, OrderAndQueries) {
  VId x = VId::vId({"x", 0}, Bool);
  EXPECT_LT(x, VId::fresh(0, Int));
  EXPECT_LT(VId::fresh(2, Int), VId::fresh(10, Int));
  EXPECT_LT(VId::vId({"x", 2}, Int), VId::vId({"x", 10}, Int));
  VId f3 = freshV<NVar>(Int, 3);
  EXPECT_TRUE(f3.isFresh());
  EXPECT_EQ(f3.number(), 3);
  EXPECT_EQ(f3.sort(), Int);
  // getVId yields a variant: the number as int64_t for a fresh variable, the NVar pair for a named
  // one.
  EXPECT_EQ(std::get<int64_t>(getVId(VId::fresh(5, Int))), 5);
  EXPECT_EQ(std::get<NVar>(getVId(x)), (NVar{"x", 0}));
}

TEST(FId, SortQueriesAndLogicTests) {
  // A name counts as a numeral when its first character is a digit; the cast keeps isdigit defined
  // for bytes above 127.
  auto isNum = [](const std::string& n) { return !n.empty() && isdigit(static_cast<unsigned char>(n[0])); };
  EXPECT_TRUE(isFIdValue<std::string>(isNum, FId::top()));
  EXPECT_FALSE(isFIdValue<std::string>(isNum, FId::conj()));
  EXPECT_TRUE(isFIdValue<std::string>(isNum, userSym("1", {}, Int))) << "kind is not consulted";
  EXPECT_TRUE(isLogic(FId::consEq({{Int, Int}, Int})));
  EXPECT_TRUE(isLogic(FId::eq({{Int, Int}, Bool})));
  EXPECT_FALSE(isLogic(userSym("f", {}, Int)));
  // top takes no arguments, so its argument sort list is empty, while imp takes two Bools.
  EXPECT_TRUE(getFIdInSort(FId::top()).empty());
  EXPECT_EQ(getFIdInSort(FId::imp()), (std::vector<Sort>{Bool, Bool}));
  EXPECT_EQ(getFIdOutSort(FId::eq({{Int, Int}, Bool})), Bool);
  EXPECT_EQ(getRootSort(f1("f", c("a"))), Int);
  // The root sort is the result sort of the root symbol: p yields Bool although its argument q is
  // Real.
  EXPECT_EQ(getRootSort(app(userSym("p", {Int}, Bool), {app(userSym("q", {}, Real))})), Bool);
  // getFId gives a name only for the FId alternative, so for top the optional is empty.
  EXPECT_FALSE(getFId(FId::top()));
  EXPECT_EQ(*getFId(userSym("f", {}, Int)), "f");
}

// Accepted are Boolean theory applications, top, the connectives neg, conj and imp over them, and
// a variable of the theory sort Bool. Rejected are a user predicate, a variable whose parameter
// sort is merely named Bool, and an Int-valued theory term such as plus.
TEST(FId, LogicConstraints) {
  EXPECT_TRUE(isLogicConstraint(gt(v("x"), num(0))));
  EXPECT_FALSE(isLogicConstraint(app(userSym("p", {Int}, Bool), {v("x")})));
  EXPECT_TRUE(isLogicConstraint(top<std::string, VId>()));
  EXPECT_TRUE(isLogicConstraint(conj(neg(gt(v("x"), num(0))), imp(top<std::string, VId>(), gt(v("y"), v("x"))))));
  EXPECT_TRUE(isLogicConstraint(v("b", 0, Bool)));
  EXPECT_FALSE(isLogicConstraint(v("b", 0, psort("Bool"))));
  EXPECT_FALSE(isLogicConstraint(plus(v("x"), num(1))));
  // Unlike isLogicConstraint, isLogicTerm accepts an Int variable, so it does not require a
  // Boolean sort.
  EXPECT_TRUE(isLogicTerm(v("x")));
}

// The middle argument acts as a precedence. At 11 the Eq form, which carries a signature, is
// wrapped in parentheses, while Conj, which has no fields, is not. At 0 the FId form stays bare.
// The callback renders the name, here in quotes.
TEST(FId, DebugText) {
  auto quote = [](const std::string& s) { return "\"" + s + "\""; };
  EXPECT_EQ(fIdText(userSym("f", {Int, Int}, Bool), 0, quote), "FId \"f\" ([Int,Int],Bool) Standard");
  EXPECT_EQ(fIdText(FId::eq({{Int, Int}, Bool}), 11, quote), "(Eq ([Int,Int],Bool))");
  EXPECT_EQ(fIdText(FId::conj(), 11, quote), "Conj");
}

// Each case gives an application of a parametric theory symbol, the sort concreteSort reports for
// it, and the binding that sortBinding derives for parameter A from the argument sorts.
TEST(FId, SortParametersTakeTheSortsOfAnApplication) {
  const Sort A = psort("A");
  const FId ite = logicSym("ite", {Bool, A, A}, A), eqA = logicSym("=", {A, A}, Bool);
  const STerm b = v("b", 0, Bool), x = v("x", 1), y = STerm::Var(VId::fresh(7, A));
  // One row: a label for the trace, the application, its expected sort and its expected binding of
  // parameters to sorts.
  struct Case {
    const char* what;
    STerm application;
    Sort sort;          // concreteSort
    SortBinding binding;
  };
  // In the fifth case both arguments in A's places have sort A itself, so nothing is bound and
  // concreteSort stays A. The last case has no parametric symbol and an empty binding.
  const Case cases[] = {
      {"ite over integers", app(ite, {b, x, num(0)}), Int, {{A, Int}}},
      {"ite over Booleans, read off its second argument", app(ite, {b, b, gt(x, num(0))}), Bool, {{A, Bool}}},
      {"nested: the sort of the inner ite", app(ite, {b, app(ite, {b, x, x}), x}), Int, {{A, Int}}},
      {"= on integers: a Boolean result", app(eqA, {x, num(1)}), Bool, {{A, Int}}},
      {"a parameter nothing tells", app(ite, {b, y, y}), A, {}},
      {"no parameters", plus(x, num(1)), Int, {}},
  };
  for (const auto& c : cases) {
    // Failures inside the loop are labelled with the case text.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(concreteSort(c.application), c.sort);
    EXPECT_EQ(sortBinding(c.application), c.binding);
  }
  // Variables of the parameter and equations' signatures are specialised;
  // the theory symbol keeps its own signature and other subterms are shared.
  STerm equation = eq(SortSignature{{A, A}, Bool}, y, app(ite, {b, x, num(0)}));
  // With A bound to Int, y (a fresh variable numbered 7 of sort A) becomes the same number of sort
  // Int. The equation's signature {A, A} -> Bool becomes {Int, Int} -> Bool.
  STerm done = specializeSorts(equation, {{A, Int}});
  EXPECT_EQ(done.arg(0).var(), VId::fresh(7, Int));
  EXPECT_EQ(done.root().signature(), (SortSignature{{Int, Int}, Bool}));
  EXPECT_EQ(done.arg(1).root(), ite);
  EXPECT_EQ(done.arg(1).node(), equation.arg(1).node());
  // An empty binding returns the very node passed in, rebuilding nothing.
  EXPECT_EQ(specializeSorts(equation, {}).node(), equation.node());
}

// consEq takes its argument sorts from both sides, Int and Real, and its result sort from the left
// side only, Int. It renders as the approximate-equality sign.
TEST(Builders, ConstrainedEquationTakesTheSortOfItsLeftSide) {
  STerm e = consEq(v("x"), app(userSym("r", {}, Real)));
  EXPECT_EQ(e.root().signature(), (SortSignature{{Int, Real}, Int}));
  EXPECT_TRUE(isConstrainedEquation(e));
  EXPECT_FALSE(isConstrainedEquation(top<std::string, VId>()));
  EXPECT_EQ(toSExpr(e), "(\u2248 x_0 r)");
}

// vars lists every occurrence in the order left side, right side, guard: x and x from f, y from g,
// then x and y from the guard, five in all. funs keeps order and duplicates as well, so the guard
// contributes > and the numeral 0 after h.
TEST(Rule, ListingsOfVariablesAndSymbols) {
  SRule r = createRule(f2("f", v("x"), v("x")), f1("g", v("y", 1)), {gt(v("x"), v("y", 1))});
  std::vector<VId> vs = vars(r);
  ASSERT_EQ(vs.size(), 5u);
  EXPECT_EQ(toSExpr(vs[0]) + toSExpr(vs[1]) + toSExpr(vs[2]) + toSExpr(vs[3]) + toSExpr(vs[4]), "x_0x_0y_1x_0y_1");
  SRule r2 = createRule(f2("f", f1("g", v("x")), c("a")), f1("h", v("x")), {gt(v("x"), num(0))});
  std::string syms;
  for (const auto& f : funs(r2)) syms += toSExpr(f) + " ";
  EXPECT_EQ(syms, "f g a h > 0 ");
  EXPECT_TRUE(vars(createRule(c("a"), c("b"), {})).empty());
}

// y occurs only on the right, so it is both a logical variable and an extra one, next to the
// guard's x. Once the guard mentions y, as in r2, y is no longer extra.
TEST(Rule, LogicalAndExtraVariables) {
  STerm x = v("x"), y = v("y", 1);
  SRule r = createRule(f1("f", x), f2("g", x, y), {gt(x, num(0))});
  EXPECT_EQ(lvar(r), (std::set<VId>{x.var(), y.var()}));
  EXPECT_EQ(extraVars(r), (std::set<VId>{y.var()}));
  SRule r2 = createRule(f1("f", x), f2("g", x, y), {gt(y, num(0))});
  EXPECT_TRUE(extraVars(r2).empty());
}

// Linearity is judged per side: x once on each side of f(x) -> g(x) is linear, but twice in g(x,
// x) is not. Left-linearity looks only at the left side, so a repeated x on the right or in the
// guard is allowed.
TEST(Rule, Linearity) {
  STerm x = v("x"), y = v("y", 1);
  EXPECT_FALSE(isLinear(createRule(f1("f", x), f2("g", x, x), {})));
  EXPECT_TRUE(isLinear(createRule(f1("f", x), f1("g", x), {})));
  EXPECT_FALSE(isLeftLinear(createRule(f2("f", x, x), c("a"), {})));
  EXPECT_TRUE(isLeftLinear(createRule(f2("f", x, y), f2("g", x, x), {gt(x, x)})));
}

// guardVariants needs equal lengths and a one-to-one renaming between the guards. x > 0 and y > 0
// match, but x > y and z > z do not, since x and y would both map to z.
TEST(Rule, GuardVariantsAndRuleVariants) {
  STerm x = v("x"), y = v("y", 1), z = v("z", 2), a = v("a", 3), b = v("b", 4);
  using G = Guard<FId, VId>;
  EXPECT_TRUE(guardVariants(G{}, G{}));
  EXPECT_FALSE(guardVariants(G{c("a")}, G{}));
  EXPECT_TRUE(guardVariants(G{gt(x, num(0))}, G{gt(y, num(0))}));
  EXPECT_FALSE(guardVariants(G{gt(x, y)}, G{gt(z, z)}));

  EXPECT_TRUE(isVariantOf(createRule(f1("f", x), f1("g", x), {gt(x, num(0))}),
                          createRule(f1("f", y), f1("g", y), {gt(y, num(0))})));
  // A duplicated guard entry changes the guard's length, so these rules are not variants.
  // Replacing > with >=, or a right-side variable not tied to the left one, likewise rules it out.
  EXPECT_FALSE(isVariantOf(createRule(f1("f", x), f1("g", x), {gt(x, num(0))}),
                           createRule(f1("f", x), f1("g", x), {gt(x, num(0)), gt(x, num(0))})));
  auto ge = [](STerm p, STerm q) {
    return app(logicSym(">=", {Int, Int}, Bool), {std::move(p), std::move(q)});
  };
  EXPECT_FALSE(isVariantOf(createRule(f1("f", x), f1("g", x), {gt(x, num(0))}),
                           createRule(f1("f", x), f1("g", x), {ge(x, num(0))})));
  EXPECT_FALSE(isVariantOf(createRule(f1("f", x), f1("g", x), {}), createRule(f1("f", x), f1("g", y), {})));
  // Guards are compared after sorting, pair by pair, not under the rules' renaming.
  EXPECT_FALSE(isVariantOf(createRule(f2("f", x, y), x, {gt(x, num(0)), gt(y, num(1))}),
                           createRule(f2("f", b, a), b, {gt(a, num(1)), gt(b, num(0))})));
  // Since guards are checked apart from the rules, z in the guard need not match the rule's y.
  EXPECT_TRUE(isVariantOf(createRule(f1("f", x), x, {gt(x, num(0))}), createRule(f1("f", y), y, {gt(z, num(0))})));
}

// conjGuard gives top for an empty guard and the entry itself for one entry. Otherwise it folds
// from the left, so three entries nest as and(and(a, b), c).
TEST(Rule, ConjGuardAndIsGuardTrue) {
  STerm a = gt(v("a"), num(0)), b = gt(v("b"), num(0)), cc = gt(v("c"), num(0));
  using G = Guard<FId, VId>;
  EXPECT_EQ(conjGuard(G{}), (top<std::string, VId>()));
  EXPECT_EQ(conjGuard(G{a}), a);
  EXPECT_EQ(toSExpr(conjGuard(G{a, b})), "(and (> a_0 0) (> b_0 0))");
  EXPECT_EQ(toSExpr(conjGuard(G{a, b, cc})), "(and (and (> a_0 0) (> b_0 0)) (> c_0 0))");
  // With an empty guard, conjGuard1 returns its second argument unchanged.
  EXPECT_EQ(conjGuard1(G{}, a), a);
  const STerm& t = top<std::string, VId>();
  // isGuardTrue reports true only when every entry is top, which includes the empty guard. It
  // reports nullopt as soon as any entry is something else; false never arises in these asserts.
  EXPECT_EQ(isGuardTrue(G{}), std::optional<bool>(true));
  EXPECT_EQ(isGuardTrue(G{t, t}), std::optional<bool>(true));
  EXPECT_EQ(isGuardTrue(G{a}), std::nullopt);
  EXPECT_EQ(isGuardTrue(G{t, a}), std::nullopt);
  EXPECT_EQ(isGuardTrue(G{app(logicSym("true", {}, Bool))}), std::nullopt) << "a theory symbol named true is not top";
}

// The renaming sends both x and y to m_0. The rule keeps both guard entries in their order, now
// both over m_0.
TEST(Rule, RenameKeepsGuardOrderAndMayMerge) {
  SRule r = createRule(f2("f", v("x"), v("y", 1)), v("x"), {gt(v("x"), num(0)), gt(v("y", 1), num(1))});
  auto merged = rename([](const VId& x) { return VId::vId({"m", 0}, x.sort()); }, r);
  EXPECT_EQ(toSExpr(merged), "(f m_0 m_0) -> m_0 [(and (> m_0 0) (> m_0 1))]");
}

using NRule = ConstrainedRule<NFun, NVar>;
using NTerm = Term<NFun, NVar>;
// Builds a variable from a name and an index, forming the NVar pair.
NTerm nv(const char* x, int64_t i) { return NTerm::Var({x, i}); }
// The arity is the number of arguments given, so two arguments name NFun {"f", 2}, rendered f_2
// below.
NTerm nf(const char* f, std::vector<NTerm> args = {}) {
  int64_t n = static_cast<int64_t>(args.size());
  return NTerm::Fun({f, n}, std::move(args));
}

// On an empty record every per-rule check holds vacuously and every lookup is empty. ruleSort
// finds no variable sorts for any rule and ends the process with status 1.
TEST(Record, EmptyRecordQueries) {
  auto e = emptyLCTRS<FId, VId>();
  EXPECT_TRUE(isLeftLinear(e));
  EXPECT_TRUE(isLinear(e));
  EXPECT_TRUE(checkLhsRules(e));
  EXPECT_TRUE(allFuns(e).empty());
  EXPECT_TRUE(allVars(e).empty());
  EXPECT_FALSE(fType(e, userSym("f", {}, Int)));
  EXPECT_FALSE(fSort(e, userSym("f", {}, Int)));
  EXPECT_FALSE(e.valueCheck(userSym("0", {}, Int)));
  EXPECT_FALSE(e.valueSort(userSym("0", {}, Int)));
  EXPECT_EXIT(ruleSort(e, createRule(c("a"), c("b"), {})), testing::ExitedWithCode(1),
              "Could not determine the sorts of variables for a rule.");
}

// checkLhsRules rejects a left side that is a variable, a value, a theory application or top. It
// accepts a user symbol at the root, even with a theory term below it. One bad rule among several
// fails the whole system.
TEST(Record, LinearityAndLeftHandSideCheck) {
  STerm x = v("x"), y = v("y", 1);
  auto sys = [](std::vector<SRule> rs) { return updateRules(emptyLCTRS<FId, VId>(), std::move(rs)); };
  auto s1 = sys({createRule(f2("f", x, y), f2("g", x, x), {})});
  EXPECT_TRUE(isLeftLinear(s1));
  EXPECT_FALSE(isLinear(s1));
  auto s2 = sys({createRule(f2("f", x, x), c("a"), {})});
  EXPECT_FALSE(isLeftLinear(s2));
  EXPECT_FALSE(isLinear(s2));
  EXPECT_TRUE(isLinear(sys({createRule(f1("f", x), f1("g", x), {gt(x, x)})})));

  EXPECT_FALSE(checkLhsRules(sys({createRule(x, c("a"), {})})));
  EXPECT_FALSE(checkLhsRules(sys({createRule(num(0), c("a"), {})})));
  EXPECT_FALSE(checkLhsRules(sys({createRule(plus(x, num(1)), c("a"), {})})));
  EXPECT_FALSE(checkLhsRules(sys({createRule(top<std::string, VId>(), c("a"), {})})));
  EXPECT_TRUE(checkLhsRules(sys({createRule(f1("f", plus(x, num(1))), c("a"), {})})));
  EXPECT_FALSE(checkLhsRules(sys({createRule(f1("f", x), c("a"), {}), createRule(x, c("a"), {})})));
}

// f is entered in both funs and logicFuns, yet fType reports Standard, so funs is consulted first.
// fSort is empty both for a symbol declared without a signature (g) and for an undeclared one (h).
TEST(Record, SymbolLookups) {
  auto s = emptyLCTRS<NFun, NVar>();
  s.funs[{"f", 1}] = SortSignature{{Int}, Int};
  s.funs[{"g", 0}] = std::nullopt;
  s.logicFuns[{"f", 1}] = {SortSignature{{Int}, Int}, std::nullopt};
  s.logicFuns[{"+", 2}] = {SortSignature{{Int, Int}, Int}, Prop::LeftAssoc};
  EXPECT_EQ(fType(s, NFun{"f", 1}), FSymbolType::Standard);
  EXPECT_EQ(fType(s, NFun{"+", 2}), FSymbolType::Logic);
  EXPECT_FALSE(fType(s, NFun{"h", 2}));
  EXPECT_FALSE(fSort(s, NFun{"g", 0}));
  EXPECT_FALSE(fSort(s, NFun{"h", 0}));
  EXPECT_EQ(fSort(s, NFun{"f", 1}), (SortSignature{{Int}, Int}));
}

TEST(Record, VariableSortsAndRenaming) {
  NRule r = createRule(nf("f", {nv("x", 0), nv("y", 1)}), nv("x", 0), {});
  // The second updateVarSort replaces the sorts recorded for r, adding y : Bool; the later
  // updateRules does not touch them.
  auto s = updateVarSort(emptyLCTRS<NFun, NVar>(), r, {{{"x", 0}, Int}});
  s = updateVarSort(s, r, {{{"x", 0}, Int}, {{"y", 1}, Bool}});
  s = updateRules(s, {r});
  EXPECT_EQ(varSort(s, r, NVar{"y", 1}), Bool);
  // An unknown variable ends the process with status 1 and a message quoting the variable as a
  // pair.
  EXPECT_EXIT(varSort(s, r, NVar{"z", 2}), testing::ExitedWithCode(1),
              "^[^:]*: Could not determine the sort of the variable \\(\"z\",2\\)\\.\n$");
  NRule swapped = createRule(nf("f", {nv("x", 0), nv("y", 1)}), nv("x", 0), {nf("a"), nf("b")});
  NRule swapped2 = createRule(nf("f", {nv("x", 0), nv("y", 1)}), nv("x", 0), {nf("b"), nf("a")});
  // Sorts are kept per rule, and the lookup needs the exact rule. swapped2 differs from swapped
  // only in guard order, so ruleSort finds nothing and exits.
  auto s2 = updateVarSort(s, swapped, {});
  EXPECT_EXIT(ruleSort(s2, swapped2), testing::ExitedWithCode(1), "for a rule");

  // Merging x and y: the greater old variable's sort wins.
  auto merged = rename([](const NVar&) { return NVar{"m", 0}; }, s);
  // Renaming keeps one entry of variable sorts per rule.
  ASSERT_EQ(merged.ruleVars.size(), 1u);
  EXPECT_EQ(merged.ruleVars.begin()->second.at(NVar{"m", 0}), Bool);
  EXPECT_EQ(toSExpr(merged.rules[0]), "(f_2 m_0 m_0) -> m_0");
  // The updater of rules leaves the variable sorts alone.
  EXPECT_EQ(updateRules(s, {}).ruleVars.size(), 1u);
  // Changing the logic leaves the theory sorts as they were.
  EXPECT_EQ(updateLogic(s, Logic::QF_LIA).theorySorts, s.theorySorts);
}

// Both listings concatenate the rules' own listings in rule order and keep duplicates: x appears
// twice from the first rule, and the second rule's guard contributes c.
TEST(Record, AllFunsAndAllVarsConcatenateRules) {
  auto s = updateRules(emptyLCTRS<NFun, NVar>(),
                       {createRule(nf("f", {nv("x", 0)}), nv("x", 0), {}), createRule(nf("a"), nf("b"), {nf("c")})});
  EXPECT_EQ(allFuns(s), (std::vector<NFun>{{"f", 1}, {"a", 0}, {"b", 0}, {"c", 0}}));
  EXPECT_EQ(allVars(s), (std::vector<NVar>{{"x", 0}, {"x", 0}}));
}

}  // namespace
}  // namespace varnu
