// The sorted system built from a name-keyed system with known sorts: the
// identifiers it makes, its value tests, and the checks of every node.
#include <gtest/gtest.h>

#include "data/sexpr.hpp"
#include "name_keyed.hpp"
#include "type/sorted_system.hpp"
#include "type/type_check.hpp"

namespace varnu {
namespace {
using namespace test;

const Sort Int = sort("Int");
const Sort Bool = boolSort();
const Sort A = psort("A");

// sortLCTRS turns user symbols into Standard identifiers with their declared signature, and
// variables into identifiers carrying their sort from ruleVars. Numerals become Logic constants
// whose sort comes from valueSort.
TEST(SortLCTRS, ConvertsSymbolsValuesAndVariables) {
  NLCTRS sys = intTheory();
  sys.funs[{"f", 1}] = sig({Int}, Int);
  NTerm x = nv("x", 0);
  NRule r = nrule(nf("f", {x}), nf("+", {x, nf("5")}), {nf("=", {x, nf("5")})});
  sys.rules = {r};
  sys.ruleVars[r] = {{{"x", 0}, Int}};
  SortedLCTRS s = sortLCTRS(sys);
  const LCTRS<FId, VId>& out = s.system();
  ASSERT_EQ(out.rules.size(), 1u);
  const auto& rule = out.rules[0];
  EXPECT_EQ(rule.rule.lhs.root(), FId::fId("f", sig({Int}, Int), FSymbolType::Standard));
  EXPECT_EQ(rule.rule.lhs.arg(0).var(), VId::vId({"x", 0}, Int));
  const STerm& five = rule.rule.rhs.arg(1);
  EXPECT_EQ(five.root(), FId::fId("5", sig({}, Int), FSymbolType::Logic));
  EXPECT_EQ(five.arity(), 0u);
  // A theory application keeps the theory's signature, parameters included.
  EXPECT_EQ(rule.guard[0].root(), FId::fId("=", sig({A, A}, Bool), FSymbolType::Logic));
  // Variables are rendered as name_index.
  EXPECT_EQ(toSExpr(rule), "(f x_0) -> (+ x_0 5) [(= x_0 5)]");

  // The output ruleVars is empty, because each variable identifier now carries its own sort.
  EXPECT_TRUE(out.ruleVars.empty());
  ASSERT_EQ(out.funs.size(), 1u);
  EXPECT_EQ(out.funs.begin()->first, FId::fId("f", sig({Int}, Int), FSymbolType::Standard));
  EXPECT_EQ(out.funs.begin()->second, sig({Int}, Int));
  // Theory keys become identifiers with their signatures; the count is the same and properties
  // such as LeftAssoc are kept.
  EXPECT_EQ(out.logicFuns.size(), sys.logicFuns.size());
  EXPECT_EQ(out.logicFuns.at(FId::fId("+", sig({Int, Int}, Int), FSymbolType::Logic)).second, Prop::LeftAssoc);
  EXPECT_EQ(out.logic, Logic::QF_LIA);
  EXPECT_EQ(out.theorySorts, sys.theorySorts);
}

// The converted value tests look up NFun{name, 0} and ignore the identifier's signature and type.
// So "5" is a value even with sig Int Int -> Bool. Among built-ins, top counts as a value while
// conj and eq do not, and no built-in gets a value sort.
TEST(SortLCTRS, ValueTestsAskAboutTheNameWithArityZero) {
  NLCTRS sys;
  sys.valueCheck = [](const NFun& f) { return f == NFun{"5", 0}; };
  sys.valueSort = [](const NFun& f) -> std::optional<Sort> {
    if (f == NFun{"5", 0}) return sort("Int");
    return std::nullopt;
  };
  SortedLCTRS s = sortLCTRS(sys);
  const auto& vc = s.valueCheck();
  const auto& vs = s.valueSort();
  EXPECT_TRUE(vc(FId::fId("5", sig({Int, Int}, Bool), FSymbolType::Standard)));
  EXPECT_FALSE(vc(FId::fId("6", sig({}, Int), FSymbolType::Logic)));
  EXPECT_TRUE(vc(FId::top()));
  EXPECT_FALSE(vc(FId::conj()));
  EXPECT_FALSE(vc(FId::eq(sig({Int, Int}, Bool))));
  EXPECT_EQ(vs(FId::fId("5", sig({Int}, Int), FSymbolType::Logic)), Int);
  EXPECT_EQ(vs(FId::top()), std::nullopt);
  EXPECT_EQ(vs(FId::consEq(sig({Int, Int}, Int))), std::nullopt);
}

// Identifiers key on name and signature, not arity, so f/1 and f/2 with equal signatures collapse
// into one entry.
TEST(SortLCTRS, KeysDifferingOnlyInArityGiveOneEntry) {
  NLCTRS sys;
  sys.funs[{"f", 1}] = sig({Int}, Int);
  sys.funs[{"f", 2}] = sig({Int}, Int);
  SortedLCTRS s = sortLCTRS(sys);
  EXPECT_EQ(s.funs().size(), 1u);

  NTerm x = nv("x", 0);
  NRule r = nrule(nf("f", {x, x}), x);
  sys.rules = {r};
  sys.ruleVars[r] = {{{"x", 0}, Int}};
  SortedLCTRS bad = sortLCTRS(sys);
  // The conversion does not fail until the rules are read. f applied to two arguments against a
  // one-argument signature then exits with status 1.
  EXPECT_EXIT(bad.rules(), testing::ExitedWithCode(1), "^varnu: Arity and sort mismatch for symbol f\n$");
}

// ruleVars is needed only when a rule has variables; compare the fatal case for a rule with
// variables and no entry.
TEST(SortLCTRS, RuleWithoutVariablesNeedsNoSorts) {
  NLCTRS sys;
  sys.funs[{"c", 0}] = sig({}, Int);
  sys.rules = {nrule(nf("c"), nf("c"))};
  SortedLCTRS s = sortLCTRS(sys);
  EXPECT_EQ(toSExpr(s.rules()[0]), "c -> c");
}

// The symbol maps are converted even when there are no rules.
TEST(SortLCTRS, EmptyRuleListStillConvertsTheMaps) {
  NLCTRS sys = intTheory();
  sys.funs[{"g", 2}] = sig({Int, Bool}, Int);
  SortedLCTRS s = sortLCTRS(sys);
  const auto& out = s.system();
  EXPECT_TRUE(out.rules.empty());
  EXPECT_EQ(out.funs.size(), 1u);
  EXPECT_EQ(out.logicFuns.size(), sys.logicFuns.size());
}

// what labels the trace, build adds one defect to a copy of intTheory, and message is the regex
// expected after "varnu: ".
struct Defect {
  const char* what;
  std::function<void(NLCTRS&)> build;
  std::string message;
};

// Builds rule `lhs -> rhs [guard]` with the given variable sorts.
void addRule(NLCTRS& s, NTerm l, NTerm r, std::vector<NTerm> g, std::map<NVar, Sort> vars, bool withVars = true) {
  // The rule is also the key into ruleVars, so it is built once and used for both.
  NRule rule = nrule(std::move(l), std::move(r), std::move(g));
  s.rules.push_back(rule);
  // With withVars false the rule has no entry, which leads to "No sorts for rule".
  if (withVars) s.ruleVars[rule] = std::move(vars);
}

// Each case converts its system and then reads system(), which must exit with status 1 and print
// exactly the message.
TEST(SortLCTRS, DefectsAreFatal) {
  const NTerm x = nv("x", 0);
  const NTerm y = nv("y", 1);
  const Sort Nat = sort("Nat");
  const std::vector<Defect> cases = {
      {"user sort under a theory symbol",
       [&](NLCTRS& s) {
         s.funs[{"f", 1}] = sig({Nat}, Nat);
         // Arguments of a theory symbol must have a sort in theorySorts (Bool, Int); the user sort
         // Nat fails even though = has parameter arguments.
         addRule(s, nf("f", {x}), x, {nf("=", {x, y})}, {{{"x", 0}, Nat}, {{"y", 1}, Nat}});
       },
       "Arguments of = are only allowed to have sorts in the theory\\."},
      {"unresolved sort under a theory symbol",
       [&](NLCTRS& s) {
         // "?3" is taken as a plain sort name here, and it is not a theory sort.
         s.funs[{"f", 1}] = sig({sort("?3")}, sort("?3"));
         addRule(s, nf("f", {x}), x, {nf("=", {x, x})}, {{{"x", 0}, sort("?3")}});
       },
       "Arguments of = are only allowed to have sorts in the theory\\."},
      {"parameter result under a theory symbol",
       [&](NLCTRS& s) {
         s.funs[{"f", 1}] = sig({Int}, Int);
         // ite's result stays the parameter A, which is not a theory sort. The message names the
         // enclosing >, not ite.
         addRule(s, nf("f", {x}), x, {nf(">", {nf("ite", {nf("true"), x, x}), nf("0")})}, {{{"x", 0}, Int}});
       },
       "Arguments of > are only allowed to have sorts in the theory\\."},
      {"missing variable sort, name without index",
       [&](NLCTRS& s) {
         s.funs[{"f", 2}] = sig({Int, Int}, Int);
         // The message shows only the variable's name; index 4 is left out.
         addRule(s, nf("f", {nv("x", 3), nv("x", 4)}), nv("x", 3), {}, {{{"x", 3}, Int}});
       },
       "Sort for variable missing: x"},
      {"rule without variable sorts",
       [&](NLCTRS& s) {
         s.funs[{"f", 1}] = sig({Int}, Int);
         addRule(s, nf("f", {x}), x, {}, {}, false);
       },
       "No sorts for rule in sorting an LCTRS\\."},
      {"value whose key has arguments",
       [&](NLCTRS& s) {
         s.funs[{"f", 1}] = sig({Int}, Int);
         // The key "5" has arity 1. The value check still matches it, and the value then fails
         // because its key has arguments.
         addRule(s, nf("f", {x}), nfk("5", 1), {}, {{{"x", 0}, Int}});
       },
       "Value 5 has arguments!"},
      {"value without sort",
       [&](NLCTRS& s) {
         // nil is a value here, but intTheory's valueSort gives it no sort.
         s.valueCheck = [](const NFun& f) { return f.first == "nil"; };
         s.funs[{"f", 1}] = sig({Int}, Int);
         addRule(s, nf("f", {x}), nf("nil"), {}, {{{"x", 0}, Int}});
       },
       "While sorting cannot find sort of value\\."},
      {"wrong number of arguments",
       [&](NLCTRS& s) {
         s.funs[{"f", 1}] = sig({Int}, Int);
         // The key says arity 1, but two arguments are given.
         addRule(s, nfk("f", 1, {x, x}), x, {}, {{{"x", 0}, Int}});
       },
       "Function Symbol f is applied to the wrong number of arguments!"},
      {"theory signature of another length",
       [&](NLCTRS& s) {
         // The key arity 1 disagrees with the two argument sorts of the signature.
         s.logicFuns[{"neg", 1}] = {sig({Int, Int}, Int), std::nullopt};
         s.funs[{"f", 1}] = sig({Int}, Int);
         addRule(s, nf("f", {x}), nf("neg", {x}), {}, {{{"x", 0}, Int}});
       },
       "Mismatch between arity and sort of symbol neg"},
      {"undeclared symbol",
       [&](NLCTRS& s) { addRule(s, nf("g", {x}), x, {}, {{{"x", 0}, Int}}); },
       "Sort for function symbol missing: g"},
      {"unsorted symbol in a term",
       [&](NLCTRS& s) {
         // A symbol declared without a signature fails when a rule uses it.
         s.funs[{"g", 1}] = std::nullopt;
         addRule(s, nf("g", {x}), x, {}, {{{"x", 0}, Int}});
       },
       "LCTRS must be fully sorted\\. Sort missing for: g"},
      {"unsorted symbol in the map",
       [&](NLCTRS& s) { s.funs[{"g", 1}] = std::nullopt; },
       "Sort missing for g"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NLCTRS sys = intTheory();
    c.build(sys);
    SortedLCTRS s = sortLCTRS(sys);
    EXPECT_EXIT(s.system(), testing::ExitedWithCode(1), "^varnu: " + c.message + "\n$");
  }
}

// The value check comes first: "5" becomes a Logic constant of sort Int from valueSort, even
// though both maps declare it as Bool.
TEST(SortLCTRS, ValueCheckComesFirst) {
  // "5" is a value even though the theory and the user declare it as well.
  NLCTRS sys = intTheory();
  sys.logicFuns[{"5", 0}] = {sig({}, Bool), std::nullopt};
  sys.funs[{"5", 0}] = sig({}, Bool);
  sys.funs[{"c", 0}] = sig({}, Int);
  sys.rules = {nrule(nf("c"), nf("5"))};
  SortedLCTRS s = sortLCTRS(sys);
  EXPECT_EQ(s.rules()[0].rule.rhs.root(), FId::fId("5", sig({}, Int), FSymbolType::Logic));
}

// + is in both maps; the theory entry wins, so the root is of Logic type.
TEST(SortLCTRS, TheorySymbolBeatsUserSymbol) {
  NLCTRS sys = intTheory();
  sys.funs[{"+", 2}] = sig({Int, Int}, Int);
  sys.funs[{"c", 0}] = sig({}, Int);
  sys.rules = {nrule(nf("c"), nf("+", {nf("1"), nf("2")}))};
  SortedLCTRS s = sortLCTRS(sys);
  EXPECT_EQ(s.rules()[0].rule.rhs.root().type(), FSymbolType::Logic);
}

// sortTerm converts one term against explicit maps. The argument's root sort is Int, and an
// undeclared variable y exits fatally.
TEST(SortTerm, ConvertsOneTerm) {
  NLCTRS th = intTheory();
  std::map<NFun, std::optional<SortSignature>> funs{{{"f", 1}, sig({Int}, Int)}};
  std::map<NVar, Sort> vars{{{"x", 0}, Int}};
  STerm t = sortTerm(funs, th.logicFuns, vars, th.valueCheck, th.valueSort, th.theorySorts,
                     nf("f", {nf("+", {nv("x", 0), nf("1")})}));
  EXPECT_EQ(toSExpr(t), "(f (+ x_0 1))");
  EXPECT_EQ(getRootSort(t.arg(0)), Int);
  EXPECT_EXIT(sortTerm(funs, th.logicFuns, vars, th.valueCheck, th.valueSort, th.theorySorts, nv("y", 0)),
              testing::ExitedWithCode(1), "Sort for variable missing: y");
}

}  // namespace
}  // namespace varnu
