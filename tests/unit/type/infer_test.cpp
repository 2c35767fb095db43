// Sort inference: the sorts found for variables and unsorted symbols, the
// names of unbound sorts, the counter, and the failures of resolution.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "data/sexpr.hpp"
#include "name_keyed.hpp"
#include "data/parser/theory_signature.hpp"
#include "type/infer.hpp"
#include "type/type_check.hpp"
#include "utils/large_stack.hpp"

namespace varnu {
namespace {
using namespace test;

const Sort Int = sort("Int");
const Sort Bool = boolSort();

// Sort of the variable at the given node of rule i, after sorting.
Sort varSortIn(const SortedLCTRS& s, std::size_t i, const NTerm& at) {
  return s.conversion(i).variableAt(at).sort();
}

std::optional<SortSignature> userSig(const SortedLCTRS& s, const std::string& name) {
  for (const auto& [f, sg] : s.funs())
    if (f.name() == name) return sg;
  return std::nullopt;
}

TEST(DeriveTypes, UnsortedSymbolsWithoutTheory) {
  NLCTRS sys;
  sys.funs[{"a", 0}] = std::nullopt;
  sys.funs[{"f", 1}] = std::nullopt;
  NTerm x = nv("x", 0);
  sys.rules = {nrule(nf("f", {x}), nf("a"))};

  SortInference inf(sys);
  inf.run();
  EXPECT_EQ(inf.state().nat, 4);

  SortedLCTRS s = deriveTypes(sys);
  EXPECT_EQ(userSig(s, "a"), sig({}, sort("?0")));
  EXPECT_EQ(userSig(s, "f"), sig({sort("?3")}, sort("?0")));
  EXPECT_EQ(varSortIn(s, 0, s.conversion(0).source().rule.lhs.arg(0)), sort("?3"));
  EXPECT_TRUE(s.system().ruleVars.empty());
  EXPECT_EQ(toSExpr(s.rules()[0]), "(f x_0) -> a");
}

TEST(DeriveTypes, PolymorphicTheorySymbolsDrawInKeyOrder) {
  NLCTRS sys = intTheory();
  sys.logicFuns.erase({"-", 2});
  sys.logicFuns.erase({">", 2});
  sys.logicFuns.erase({"and", 2});
  sys.funs[{"g", 1}] = std::nullopt;
  NTerm x = nv("x", 0);
  NTerm y = nv("y", 1);
  sys.rules = {nrule(nf("g", {x}), y, {nf("=", {x, y})})};

  SortInference inf(sys);
  inf.run();
  EXPECT_EQ(inf.state().nat, 7);
  const VarSortMap& vm = inf.ruleVarSorts()[0];
  EXPECT_EQ(vm.at({"y", 1}).sort, sortUnb("4"));
  EXPECT_EQ(vm.at({"x", 0}).sort, sortUnb("5"));
  EXPECT_EQ(inf.resolveSort(sortUnb("5")), sort("?4"));
  EXPECT_EQ(inf.resolveSort(sortUnb("4")), sort("?4"));

  SortedLCTRS s = deriveTypes(sys);
  EXPECT_EQ(userSig(s, "g"), sig({sort("?4")}, sort("?4")));
}

TEST(DeriveTypes, UnusedUnsortedSymbolTakesTheNextNumbers) {
  // Keys in order: a (0), h (1, 2, 3); the result takes the lowest number.
  NLCTRS sys;
  sys.funs[{"a", 0}] = std::nullopt;
  sys.funs[{"h", 2}] = std::nullopt;
  SortedLCTRS s = deriveTypes(sys);
  EXPECT_EQ(userSig(s, "h"), sig({sort("?2"), sort("?3")}, sort("?1")));
  EXPECT_TRUE(s.rules().empty());
}

TEST(DeriveTypes, DeclaredSortsPassThroughAndSpread) {
  NLCTRS sys = intTheory();
  sys.funs[{"f", 2}] = sig({Int, Int}, Int);
  sys.funs[{"g", 1}] = std::nullopt;
  NTerm x = nv("x", 0);
  NTerm y = nv("y", 1);
  NTerm z = nv("z", 2);
  // x is declared Int; y meets x through f; z is used by the unsorted g only.
  NRule r = nrule(nf("f", {x, y}), nf("g", {z}));
  sys.rules = {r};
  sys.ruleVars[r] = {{{"x", 0}, Int}};
  SortedLCTRS s = deriveTypes(sys);
  const NRule& src = s.conversion(0).source();
  EXPECT_EQ(varSortIn(s, 0, src.rule.lhs.arg(0)), Int);
  EXPECT_EQ(varSortIn(s, 0, src.rule.lhs.arg(1)), Int);
  // g's result meets f's result (Int); its argument stays unbound.
  auto g = userSig(s, "g");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->result, Int);
  EXPECT_EQ(g->args[0].name[0], '?');
  EXPECT_EQ(varSortIn(s, 0, src.rule.rhs.arg(0)), g->args[0]);
  EXPECT_EQ(userSig(s, "f"), sig({Int, Int}, Int));
}

TEST(DeriveTypes, SameNameOtherIndexIsAnotherVariable) {
  NLCTRS sys;
  sys.funs[{"f", 2}] = sig({Int, Bool}, Int);
  NTerm x3 = nv("x", 3);
  NTerm x4 = nv("x", 4);
  sys.rules = {nrule(nf("f", {x3, x4}), x3)};
  SortedLCTRS s = deriveTypes(sys);
  EXPECT_EQ(varSortIn(s, 0, x3), Int);
  EXPECT_EQ(varSortIn(s, 0, x4), Bool);
}

TEST(DeriveTypes, DeclaredButAbsentVariableIsNotResolved) {
  // Nat is never visited: resolving it would fail with "No node for sort."
  NLCTRS sys;
  sys.funs[{"c", 0}] = sig({}, Int);
  NRule r = nrule(nf("c"), nf("c"));
  sys.rules = {r};
  sys.ruleVars[r] = {{{"ghost", 9}, sort("Nat")}};
  SortedLCTRS s = deriveTypes(sys);
  EXPECT_EQ(s.system().rules.size(), 1u);
}

TEST(DeriveTypes, UserSymbolThatIsATheorySymbolIsDropped) {
  NLCTRS sys = intTheory();
  sys.funs[{"+", 2}] = sig({Int, Int}, Int);
  sys.funs[{"f", 1}] = sig({Int}, Int);
  SortedLCTRS s = deriveTypes(sys);
  ASSERT_EQ(s.funs().size(), 1u);
  EXPECT_EQ(s.funs().begin()->first.name(), "f");
  EXPECT_EQ(s.logicFuns().size(), intTheory().logicFuns.size());
}

TEST(DeriveTypes, EqualRulesShareTheLastOnesSorts) {
  // Rule: c -> c [x = x]. "=" draws 0, c 1; the first copy draws 2 (=) and 3
  // (x), the second 4 and 5: both copies see x with sort ?5.
  NLCTRS sys;
  sys.logicFuns[{"=", 2}] = {sig({psort("A"), psort("A")}, Bool), std::nullopt};
  sys.funs[{"c", 0}] = std::nullopt;
  NTerm x = nv("x", 0);
  NRule r = nrule(nf("c"), nf("c"), {nf("=", {x, x})});
  sys.rules = {r, r};
  SortInference inf(sys);
  inf.run();
  EXPECT_EQ(inf.ruleVarSorts()[0].at({"x", 0}).sort, sortUnb("3"));
  EXPECT_EQ(inf.ruleVarSorts()[1].at({"x", 0}).sort, sortUnb("5"));
  SortedLCTRS s = deriveTypes(sys);
  EXPECT_EQ(varSortIn(s, 0, x), sort("?5"));
  EXPECT_EQ(varSortIn(s, 1, x), sort("?5"));
}

TEST(DeriveTypes, EqualRulesAmongOthersShareTheLastOnesSorts) {
  // Rules A, B, A, C, B, A, where equal rules use the same variable nodes:
  // each takes the sorts inference left for the last rule equal to it.
  NLCTRS sys;
  sys.logicFuns[{"=", 2}] = {sig({psort("A"), psort("A")}, Bool), std::nullopt};
  for (const char* c : {"a", "b", "c"}) sys.funs[{c, 0}] = std::nullopt;
  NTerm x = nv("x", 0);
  NRule a = nrule(nf("a"), nf("a"), {nf("=", {x, x})});
  NRule b = nrule(nf("b"), nf("b"), {nf("=", {x, x})});
  NRule c = nrule(nf("c"), nf("c"), {nf("=", {x, x}), nf("=", {x, x})});
  sys.rules = {a, b, a, c, b, a};
  const std::size_t last[] = {5, 4, 5, 3, 4, 5};
  SortInference inf(sys);
  inf.run();
  SortedLCTRS s = deriveTypes(sys);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < sys.rules.size(); ++i) {
    Sort expected = inf.resolveSort(inf.ruleVarSorts()[last[i]].at({"x", 0}).sort);
    EXPECT_EQ(varSortIn(s, i, x), expected) << i;
    seen.insert(expected.name);
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST(DeriveTypes, AFailureInALaterRuleWaitsUntilThatRuleIsRead) {
  // Rule "bad" applies f to more arguments than its signature has, which
  // the conversion refuses; the other rule cannot be resolved: a signature
  // with clashing sorts, or variables with clashing declared sorts. The
  // first failure met rule by rule is the one reported.
  const Sort P = sort("P"), Q = sort("Q");
  NTerm x = nv("x", 0), y = nv("y", 1);
  NRule bad = nrule(nf("f", {nf("c"), nf("c")}), nf("c"));
  NRule clashingSignature = nrule(nf("g", {x}), x);
  NRule clashingVariables = nrule(nf("k"), nf("k"), {nf("=", {x, y})});
  for (const NRule& other : {clashingSignature, clashingVariables}) {
    NLCTRS sys;
    sys.logicFuns[{"=", 2}] = {sig({psort("A"), psort("A")}, Bool), std::nullopt};
    sys.funs[{"f", 2}] = sig({Int}, Int);
    sys.funs[{"c", 0}] = sig({}, Int);
    sys.funs[{"g", 1}] = sig({P}, Q);
    sys.funs[{"k", 0}] = sig({}, Int);
    sys.ruleVars[clashingVariables] = {{{"x", 0}, P}, {{"y", 1}, Q}};
    sys.rules = {bad, other};
    SortedLCTRS s = deriveTypes(sys);
    EXPECT_EXIT(typeCheck(plainName, keyedName, s), testing::ExitedWithCode(1),
                "^varnu: Arity and sort mismatch for symbol f\n$");
    sys.rules = {other, bad};
    SortedLCTRS t = deriveTypes(sys);
    EXPECT_EXIT(typeCheck(plainName, keyedName, t), testing::ExitedWithCode(1), "^varnu: Type Inference failed\\.\n$");
  }
}

TEST(DeriveTypes, ValueSymbolsTakeTheirValueSort) {
  NLCTRS sys = intTheory();
  sys.funs[{"f", 1}] = std::nullopt;
  NTerm x = nv("x", 0);
  sys.rules = {nrule(nf("f", {x}), nf("+", {x, nf("1")}), {nf(">", {x, nf("0")})})};
  SortedLCTRS s = deriveTypes(sys);
  EXPECT_TRUE(typeCheck(plainName, keyedName, s));
  EXPECT_EQ(userSig(s, "f"), sig({Int}, Int));
  EXPECT_EQ(varSortIn(s, 0, x), Int);
}

TEST(DeriveTypes, NothingFailsBeforeTheSystemIsRead) {
  // Conflicting sorts and a value without sort: both surface only when read.
  NLCTRS sys = intTheory();
  sys.funs[{"f", 1}] = std::nullopt;
  NTerm x = nv("x", 0);
  sys.rules = {nrule(nf("f", {x}), x, {nf("+", {x, nf("1")})})};
  SortedLCTRS s = deriveTypes(sys);
  EXPECT_EQ(s.ruleCount(), 1u);
  EXPECT_EQ(s.logic(), Logic::QF_LIA);
  EXPECT_EXIT(typeCheck(plainName, keyedName, s), testing::ExitedWithCode(1), "Type Inference failed\\.");
}

struct FailCase {
  const char* what;
  NLCTRS sys;
  std::string message;
};

std::vector<FailCase> resolutionFailures() {
  std::vector<FailCase> cases;
  {
    // A declared value of the theory without a value sort, met in step 1.
    NLCTRS s = intTheory();
    s.valueCheck = [](const NFun& f) { return f.first == "v"; };
    s.funs[{"v", 0}] = sig({}, Int);
    cases.push_back({"value without sort", s, "While type inference cannot find sort of value\\."});
  }
  {
    // x lies beyond the one argument sort of f; y at the root is read first.
    NLCTRS s;
    s.funs[{"f", 2}] = sig({Int}, Int);
    NTerm y = nv("y", 0);
    s.rules = {nrule(y, nf("f", {y, nv("x", 1)}))};
    cases.push_back({"variable without sort", s, "No sort for variable x\\."});
  }
  {
    // A value accepted by the test, declared without signature.
    NLCTRS s = intTheory();
    s.funs[{"7", 0}] = std::nullopt;
    cases.push_back({"value symbol without signature", s, "No sort for function symbol 7\\."});
  }
  {
    // Nat occurs only in the signature of a symbol that is a value.
    NLCTRS s = intTheory();
    s.funs[{"7", 0}] = sig({}, sort("Nat"));
    cases.push_back({"unvisited declared sort", s, "No node for sort\\."});
  }
  {
    // A guard of sort Int puts Int and Bool into one class.
    NLCTRS s = intTheory();
    s.funs[{"f", 1}] = std::nullopt;
    NTerm x = nv("x", 0);
    s.rules = {nrule(nf("f", {x}), x, {nf("+", {x, nf("1")})})};
    cases.push_back({"conflict", s, "Type Inference failed\\."});
  }
  {
    // Int and Real are different concrete sorts for inference.
    NLCTRS s;
    s.funs[{"f", 1}] = sig({Int}, Int);
    s.funs[{"r", 0}] = sig({}, sort("Real"));
    s.rules = {nrule(nf("f", {nv("x", 0)}), nf("f", {nf("r")}))};
    cases.push_back({"int and real", s, "Type Inference failed\\."});
  }
  {
    NLCTRS s;
    s.funs[{"big", int64_t{1} << 40}] = std::nullopt;
    cases.push_back({"huge unsorted arity", s, "Arity of function symbol big is too large\\."});
  }
  return cases;
}

TEST(DeriveTypes, ResolutionFailuresAreFatal) {
  for (auto& c : resolutionFailures()) {
    SCOPED_TRACE(c.what);
    SortedLCTRS s = deriveTypes(c.sys);
    EXPECT_EXIT(s.system(), testing::ExitedWithCode(1), "^varnu: " + c.message + "\n$");
  }
}

TEST(DeriveTypes, PolymorphicLabelCannotBeResolved) {
  NLCTRS sys;
  SortInference inf(sys);
  inf.run();
  nodeForSort(inf.state(), inf.classes(), sortPol("A"));
  EXPECT_EXIT(inf.resolveSort(sortPol("A")), testing::ExitedWithCode(1), "Could not infer types for the LCTRS\\.");
  EXPECT_EXIT(inf.resolveSort(sortLit("Nat")), testing::ExitedWithCode(1), "No node for sort\\.");
}

TEST(DeriveTypes, ConflictInAClassNothingResolvesIsNoError) {
  // A ground guard of sort Int: Int and Bool clash, but only the user sort
  // Nat is ever resolved.
  NLCTRS sys = intTheory();
  sys.funs[{"c", 0}] = sig({}, sort("Nat"));
  sys.rules = {nrule(nf("c"), nf("c"), {nf("+", {nf("1"), nf("2")})})};
  SortedLCTRS s = deriveTypes(sys);
  EXPECT_EQ(s.system().rules.size(), 1u);
}

TEST(DeriveTypes, ArgumentsBeyondTheSignatureAreNotVisited) {
  // f declared with arity 2 and one argument sort: inference ties only the
  // first argument, conversion rejects the application, nothing crashes.
  NLCTRS sys;
  sys.funs[{"f", 2}] = sig({Int}, Bool);
  NTerm x = nv("x", 0);
  NTerm y = nv("y", 1);
  NRule r = nrule(nf("f", {x, y}), nf("f", {y, x}));
  sys.rules = {r};
  sys.ruleVars[r] = {{{"x", 0}, Int}, {{"y", 1}, Int}};
  SortedLCTRS s = deriveTypes(sys);
  EXPECT_EXIT(typeCheck(plainName, keyedName, s), testing::ExitedWithCode(1),
              "Arity and sort mismatch for symbol f");
}

TEST(DeriveTypes, NegativeArityDrawsOnlyTheResult) {
  NLCTRS sys;
  sys.funs[{"n", -1}] = std::nullopt;
  SortInference inf(sys);
  inf.run();
  EXPECT_EQ(inf.state().nat, 1);
  SortedLCTRS s = deriveTypes(sys);
  EXPECT_EQ(userSig(s, "n"), sig({}, sort("?0")));
}

TEST(DeriveTypes, DeepTermsOnALargeStack) {
  withLargeStack([] {
    const int depth = 200000;
    NLCTRS sys = intTheory();
    sys.funs[{"s", 1}] = std::nullopt;
    sys.funs[{"f", 1}] = std::nullopt;
    NTerm x = nv("x", 0);
    NTerm t = x;
    NTerm sum = x;
    for (int i = 0; i < depth; ++i) {
      t = nf("s", {t});
      sum = nf("+", {nf("1"), sum});
    }
    sys.rules = {nrule(nf("f", {t}), sum, {nf(">", {sum, nf("0")})})};
    SortedLCTRS s = deriveTypes(std::move(sys));
    EXPECT_TRUE(typeCheck(plainName, keyedName, s));
    const auto& out = s.system();
    const STerm* cur = &out.rules[0].rule.lhs.arg(0);
    int n = 0;
    for (; !cur->isVar(); cur = &cur->arg(0)) ++n;
    EXPECT_EQ(n, depth);
    EXPECT_EQ(cur->var().sort(), Int);
    EXPECT_EQ(getRootSort(out.rules[0].rule.rhs), Int);
    EXPECT_EQ(userSig(s, "s"), sig({Int}, Int));
  });
}

}  // namespace
}  // namespace varnu

namespace varnu {
namespace {
using namespace test;

TEST(DeriveTypes, WithTheLoadedIntegerTheory) {
  // Of the theory's symbols only =, distinct and ite have a parameter: they
  // draw 0, 1 and 4 around the unsorted g, which draws 2 and 3.
  TheorySignature th = pTheory(Logic::QF_LIA);
  NLCTRS sys;
  sys.logicFuns = th.logicFuns;
  sys.valueCheck = th.valueCheck;
  sys.valueSort = th.valueSort;
  sys.theorySorts = th.theorySorts;
  sys.logic = Logic::QF_LIA;
  sys.funs[{"g", 1}] = std::nullopt;
  sys.funs[{"f", 3}] = sig({sort("Int"), sort("Int"), sort("Int")}, sort("Int"));
  NTerm x = nv("x", 0);
  NTerm a = nv("A", 1), b = nv("B", 2), c = nv("C", 3);
  NTerm b1 = nf("+", {b, nf("1")});
  sys.rules = {nrule(nf("g", {x}), x),
               nrule(nf("f", {a, b, c}), nf("f", {a, b1, c}),
                     {nf("and", {nf(">=", {a, b1}), nf(">=", {a, nf("+", {c, nf("1")})})})})};
  SortedLCTRS s = deriveTypes(sys);
  EXPECT_TRUE(typeCheck(plainName, keyedName, s));
  EXPECT_EQ(toSExpr(s.rules()[1]), "(f A_1 B_2 C_3) -> (f A_1 (+ B_2 1) C_3) [(and (>= A_1 (+ B_2 1)) (>= A_1 (+ C_3 1)))]");
  EXPECT_EQ(s.conversion(0).variableAt(x).sort(), sort("?5"));
  EXPECT_EQ(s.conversion(1).variableAt(c).sort(), sort("Int"));
}

}  // namespace
}  // namespace varnu
