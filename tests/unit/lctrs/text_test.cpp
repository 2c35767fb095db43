// Renderings of model values and the two ARI writers.
#include <gtest/gtest.h>

#include "builders.hpp"
#include "data/lctrs/writers.hpp"
#include "data/sexpr.hpp"

namespace varnu {
namespace {
using namespace test;

template <class T>
struct Tag {  // a stand-in for a side tag placed on a name
  T inner;
  // Tags order by their inner value through the defaulted comparison.
  friend auto operator<=>(const Tag&, const Tag&) = default;
};
// Renders the inner value and then appends _L, which gives x_0_L below.
template <class T>
void appendSExpr(std::string& out, const Tag<T>& t) {
  varnu::appendSExpr(out, t.inner);
  out += "_L";
}
// The hash is the inner value's hash, unchanged by the tag.
template <class T>
std::size_t hashValue(const Tag<T>& t) {
  return varnu::hashValue(t.inner);
}

// Fresh variables render as ?fresh_ and their number, whatever the name type. Named ones render as
// name_index, negative indices included. Symbol names are written as stored, and user and theory
// symbols of one name render alike.
TEST(SExpr, TermsAndIdentifiers) {
  EXPECT_EQ(toSExpr(c("f")), "f");
  EXPECT_EQ(toSExpr(f1("f", c("c"))), "(f c)");
  EXPECT_EQ(toSExpr(top<std::string, VId>()), "true");
  EXPECT_EQ(toSExpr(conj(c("a"), c("b"))), "(and a b)");
  EXPECT_EQ(toSExpr(neg(c("a"))), "(not a)");
  EXPECT_EQ(toSExpr(imp(c("a"), c("b"))), "(=> a b)");
  EXPECT_EQ(toSExpr(eq(SortSignature{{Int, Int}, Bool}, c("a"), c("b"))), "(= a b)");
  EXPECT_EQ(toSExpr(VId::fresh(7, Int)), "?fresh_7");
  EXPECT_EQ(toSExpr(VId::vId({"x", 12}, Int)), "x_12");
  EXPECT_EQ(toSExpr(VId::vId({"x", -3}, Int)), "x_-3");
  EXPECT_EQ(toSExpr(VIdT<Tag<NVar>>::vId({{"x", 0}}, Int)), "x_0_L");
  EXPECT_EQ(toSExpr(VIdT<Tag<NVar>>::fresh(3, Int)), "?fresh_3");
  EXPECT_EQ(toSExpr(userSym("a b%s", {}, Int)), "a b%s") << "names are copied verbatim";
  EXPECT_EQ(toSExpr(userSym("=", {}, Int)), toSExpr(logicSym("=", {}, Int)));
}

// guardToSExpr writes nothing for an empty guard and a lone entry as itself. Several entries
// become one flat and, unlike conjGuard's nested fold. A rule omits the bracket when its guard is
// empty, whereas a constrained term always shows it.
TEST(SExpr, GuardsRulesAndConstrainedTerms) {
  STerm g1 = gt(v("x"), num(0)), g2 = gt(v("y", 1), num(1)), g3 = gt(v("z", 2), num(2));
  using G = Guard<FId, VId>;
  EXPECT_EQ(guardToSExpr(G{}), "");
  EXPECT_EQ(guardToSExpr(G{g1}), "(> x_0 0)");
  EXPECT_EQ(guardToSExpr(G{g1, g2, g3}), "(and (> x_0 0) (> y_1 1) (> z_2 2))");
  EXPECT_EQ(toSExpr(createRule(c("l"), c("r"), G{})), "l -> r");
  EXPECT_EQ(toSExpr(createRule(f1("f", v("x")), f2("g", v("x"), num(1)), G{g1})),
            "(f x_0) -> (g x_0 1) [(> x_0 0)]");
  EXPECT_EQ(toSExpr(createRule(c("l"), c("r"), G{g1, g2})), "l -> r [(and (> x_0 0) (> y_1 1))]");
  EXPECT_EQ(toSExpr(ConstrainedTerm<FId, VId>{c("a"), {}}), "a []");
  EXPECT_EQ(toSExpr(ConstrainedTerm<FId, VId>{c("a"), {g1}}), "a [(> x_0 0)]");
}

// The sequence is written from its last element to its first. Each later element starts a new line
// opened by a tab and the given arrow, and an empty sequence yields an empty string.
TEST(SExpr, Sequences) {
  using CT = ConstrainedTerm<FId, VId>;
  CRSeq<FId, VId> empty;
  EXPECT_EQ(seqToSExpr("->", empty), "");
  EXPECT_EQ(seqToSExpr("->", CRSeq<FId, VId>{{CT{c("a"), {}}}}), "a []");
  CRSeq<FId, VId> three{{CT{c("t2"), {}}, CT{c("t1"), {}}, CT{c("t0"), {}}}};
  EXPECT_EQ(seqToSExpr("-||->", three), "t0 []\n\t-||-> t1 []\n\t-||-> t2 []");
}

// The signature lists symbol names in the map's order, so f precedes g although g was entered
// first.
TEST(SExpr, WholeSystem) {
  auto s = emptyLCTRS<FId, VId>();
  EXPECT_EQ(lctrsToSExpr(s), "Signature = {}\nRules = {}\n");
  s.funs[userSym("g", {}, Int)] = std::nullopt;
  s.funs[userSym("f", {}, Int)] = std::nullopt;
  s.rules = {createRule(c("l"), c("r"), {})};
  EXPECT_EQ(lctrsToSExpr(s), "Signature = {f, g}\nRules = {l -> r}\n");
}

// Only the user symbols f and c are declared, each with its arity and a :sort list of argument
// sorts followed by the result; > and conj are left out. A guard of several entries becomes a flat
// and, and :vars lists the rule's variables with their sorts. A rule with neither prints bare.
TEST(AriWriter, WorkedExample) {
  STerm x = v("x", 0), y = v("y", 1), z = v("z", 2);
  auto s = emptyLCTRS<FId, VId>();
  s.logic = Logic::QF_LIA;
  s.funs[userSym("f", {Int}, Int)] = SortSignature{{Int}, Int};
  s.funs[userSym("c", {}, Int)] = SortSignature{{}, Int};
  s.funs[logicSym(">", {Int, Int}, Bool)] = std::nullopt;
  s.funs[FId::conj()] = std::nullopt;
  s.rules = {createRule(f1("f", x), c("c"), {gt(x, num(0))}),
             createRule(f1("f", y), f1("f", z), {gt(y, num(0)), gt(z, y)}), createRule(c("c"), c("c"), {})};
  EXPECT_EQ(toAriString(std::nullopt, s),
            "\n"
            "(format LCTRS :logic QF_LIA)\n"
            "(fun c 0 :sort (Int))\n"
            "(fun f 1 :sort (Int Int))\n"
            "\n"
            "(rule (f x_0) c :guard (> x_0 0) :vars ((x_0 Int)))\n"
            "(rule (f y_1) (f z_2) :guard (and (> y_1 0) (> z_2 y_1)) :vars ((y_1 Int) (z_2 Int)))\n"
            "(rule c c)\n");
}

// Without a comment the output begins with an empty line, and with one it begins with a meta-info
// line. A guard holding a single top is omitted, two tops are written, and a theory symbol named
// true is written as a guard. :vars lists x_0 once although it occurs twice, and w_0 twice because
// its occurrences carry different sorts.
TEST(AriWriter, EdgeCases) {
  auto s = emptyLCTRS<FId, VId>();
  EXPECT_EQ(toAriString(std::nullopt, s), "\n(format LCTRS)\n\n");
  EXPECT_EQ(toAriString(std::string("abc"), s), "(meta-info (comment \"abc\"))\n(format LCTRS)\n\n");
  const STerm& t = top<std::string, VId>();
  STerm x = v("x", 0), y = v("y", 1);
  s.funs[userSym("f", {Int, Int}, Int)] = std::nullopt;
  s.funs[userSym("f", {Int}, Int)] = SortSignature{{Bool}, Bool};  // the value is never consulted
  s.rules = {createRule(c("a"), c("b"), {t}), createRule(c("a"), c("b"), {t, t}),
             createRule(c("a"), c("b"), {app(logicSym("true", {}, Bool))}),
             createRule(f2("f", x, x), f1("g", y), {gt(x, y)}),
             createRule(f1("f", STerm::Var(VId::fresh(3, Int))), c("a"), {}),
             createRule(f2("f", v("w", 0, Int), v("w", 0, psort("A"))), c("a"), {})};
  EXPECT_EQ(toAriString(std::nullopt, s),
            "\n(format LCTRS)\n"
            "(fun f 1 :sort (Int Int))\n"
            "(fun f 2 :sort (Int Int Int))\n"
            "\n"
            "(rule a b)\n"
            "(rule a b :guard (and true true))\n"
            "(rule a b :guard true)\n"
            "(rule (f x_0 x_0) (g y_1) :guard (> x_0 y_1) :vars ((x_0 Int) (y_1 Int)))\n"
            "(rule (f ?fresh_3) a :vars ((?fresh_3 Int)))\n"
            "(rule (f w_0 w_0) a :vars ((w_0 Int) (w_0 A)))\n");
}

using UTerm = Term<std::string, std::string>;

// Each arity is the argument count of the symbol's sort signature, and a constant's sort list
// starts with a blank. Guards are written as given, so the symbol true appears. A symbol without a
// signature has no arity to print and ends the process with status 1.
TEST(UnsortedAriWriter, WorkedExampleAndEdgeCases) {
  LCTRS<std::string, std::string> s;
  Sort unit = sort("Unit");
  s.funs["a"] = SortSignature{{}, unit};
  s.funs["f"] = SortSignature{{unit}, unit};
  UTerm x = UTerm::Var("x"), a = UTerm::Fun("a"), tru = UTerm::Fun("true");
  s.rules = {createRule(UTerm::Fun("f", {x}), x, {tru}), createRule(a, UTerm::Fun("f", {a}), {tru}),
             createRule(a, a, {}), createRule(a, a, {a, a})};
  EXPECT_EQ(toAriUnsortedString(std::string("Transformed TRS ex.trs"), s),
            "(meta-info (comment \"Transformed TRS ex.trs\"))\n"
            "(format LCTRS)\n"
            "(fun a 0 :sort ( Unit))\n"
            "(fun f 1 :sort (Unit Unit))\n"
            "\n"
            "(rule (f x) x :guard true)\n"
            "(rule a (f a) :guard true)\n"
            "(rule a a)\n"
            "(rule a a :guard (and a a))\n");
  s.logic = Logic::QF_NIA;
  s.rules.clear();
  s.funs.clear();
  EXPECT_EQ(toAriUnsortedString(std::nullopt, s), "\n(format LCTRS :logic QF_NIA)\n\n");
  s.funs["g"] = std::nullopt;
  EXPECT_EXIT(toAriUnsortedString(std::nullopt, s), testing::ExitedWithCode(1),
              "Arity of function symbol is missing for printinf an unsorted LCTRS.");
}

}  // namespace
}  // namespace varnu
