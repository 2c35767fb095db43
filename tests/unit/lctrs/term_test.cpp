/*
 * Tests the generic term operations on terms whose symbols and variables are plain strings. It
 * covers positions and replacement, listings, matching and variants, ordering, linearity,
 * renaming, and very deep terms. The sorted identifiers of the builders appear where symbol kinds
 * and signatures matter.
 */
#include <gtest/gtest.h>

#include "builders.hpp"
#include "data/lctrs/term.hpp"
#include "data/sexpr.hpp"
#include "utils/large_stack.hpp"

namespace varnu {
namespace {
using namespace test;

using PTerm = Term<std::string, std::string>;
PTerm V(const char* x) { return PTerm::Var(x); }
PTerm F(const char* f, std::vector<PTerm> args = {}) { return PTerm::Fun(f, std::move(args)); }

// A position is a path of zero-based argument indices. An index out of range, a negative one, or a
// step below a constant or a variable yields an empty optional.
TEST(Term, SubtermAtFollowsPositionsAndRejectsInvalidOnes) {
  PTerm t = F("f", {F("a"), F("g", {F("b")})});
  EXPECT_EQ(*subtermAt(t, {}), t);
  EXPECT_EQ(*subtermAt(t, {1}), F("g", {F("b")}));
  EXPECT_EQ(*subtermAt(t, {1, 0}), F("b"));
  EXPECT_FALSE(subtermAt(t, {2}));
  EXPECT_FALSE(subtermAt(t, {-1}));
  EXPECT_FALSE(subtermAt(t, {0, 0}));
  EXPECT_EQ(*subtermAt(V("x"), {}), V("x"));
  EXPECT_FALSE(subtermAt(V("x"), {0}));
}

// Only the nodes along the path are rebuilt. A position that cannot be followed gives an empty
// optional instead of a term.
TEST(Term, ReplaceAtRebuildsOnlyThePath) {
  PTerm t = F("f", {F("a"), F("g", {F("b")})});
  EXPECT_EQ(*replaceAt(t, {}, F("c")), F("c"));
  EXPECT_EQ(*replaceAt(F("f", {F("a"), F("b")}), {1}, F("c")), F("f", {F("a"), F("c")}));
  EXPECT_FALSE(replaceAt(F("f", {F("a"), F("b")}), {1, 0}, F("c")));
  PTerm r = *replaceAt(t, {1, 0}, F("c"));
  EXPECT_EQ(r, F("f", {F("a"), F("g", {F("c")})}));
  EXPECT_EQ(r.arg(0).node(), t.arg(0).node()) << "siblings off the path are shared";
  EXPECT_FALSE(replaceAt(V("x"), {0}, F("c")));
}

TEST(Term, ListingsKeepEveryOccurrenceInOrder) {
  PTerm t = F("f", {V("x"), F("g", {V("y"), V("x")})});
  EXPECT_EQ(vars(t), (std::vector<std::string>{"x", "y", "x"}));
  EXPECT_EQ(funs(F("f", {V("x"), F("g", {F("a"), F("a")})})), (std::vector<std::string>{"f", "g", "a", "a"}));
  EXPECT_TRUE(vars(F("c")).empty());
}

// A repeated pattern variable must bind equal subterms, an arity difference fails, and a symbol in
// the pattern never matches a variable in the subject. Variants need a one-to-one renaming, while
// an instance may merge variables.
TEST(Term, Matching) {
  auto s = match(F("f", {V("x"), V("x")}), F("f", {F("a"), F("a")}));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->size(), 1u);
  EXPECT_EQ(s->at("x"), F("a"));
  EXPECT_FALSE(match(F("f", {V("x"), V("x")}), F("f", {F("a"), F("b")})));
  EXPECT_EQ(match(V("x"), F("f", {F("a")}))->at("x"), F("f", {F("a")}));
  EXPECT_FALSE(match(F("f", {V("x")}), F("f", {F("a"), F("b")})));
  EXPECT_FALSE(match(F("a"), V("x")));
  EXPECT_TRUE(isVariantOf(F("f", {V("x"), V("y")}), F("f", {V("y"), V("x")})));
  EXPECT_FALSE(isVariantOf(F("f", {V("x"), V("x")}), F("f", {V("x"), V("y")})));
  EXPECT_TRUE(isInstanceOf(F("f", {V("x"), V("x")}), F("f", {V("x"), V("y")})));
}

// Symbols with equal names still differ when their signatures or kinds differ, so matching fails
// across them.
TEST(Term, SortedSymbolsMatchOnlyWithEqualSignatureAndKind) {
  FId f1i = userSym("f", {Int}, Int);
  FId f1r = userSym("f", {Real}, Int);
  FId f1l = logicSym("f", {Int}, Int);
  EXPECT_FALSE(match(app(f1i, {v("x")}), app(f1r, {c("a")})));
  EXPECT_FALSE(match(app(f1i, {v("x")}), app(f1l, {c("a")})));
  EXPECT_TRUE(match(app(f1i, {v("x")}), app(f1i, {c("a")})));
}

// Arguments compare lexicographically: f(a) precedes f(a, b) as its prefix, yet f(a, b) precedes
// f(b) because a precedes b.
TEST(Term, OrderPutsVariablesFirstThenSymbolsThenArguments) {
  PTerm x = V("x"), a = F("f"), fa = F("f", {F("a")}), fab = F("f", {F("a"), F("b")});
  EXPECT_LT(x, a);
  EXPECT_LT(a, fa);
  EXPECT_LT(fa, fab);
  EXPECT_LT(F("f", {F("a"), F("b")}), F("f", {F("b")}));
  EXPECT_EQ(F("f", {V("x")}) <=> F("f", {V("x")}), std::strong_ordering::equal);
}

TEST(Term, LinearityAndConstants) {
  EXPECT_TRUE(isLinear(F("f", {V("x"), V("y")})));
  EXPECT_FALSE(isLinear(F("f", {V("x"), F("g", {V("x")})})));
  EXPECT_TRUE(isLinear(F("c")));
  EXPECT_TRUE(isConst(F("c")));
  EXPECT_FALSE(isConst(V("x")));
  // Even with a predicate that accepts every name, only a constant counts as a value.
  auto always = [](const std::string&) { return true; };
  EXPECT_FALSE(isValue(always, V("x")));
  EXPECT_FALSE(isValue(always, F("f", {F("a")})));
  EXPECT_TRUE(isValue(always, F("a")));
}

// Renaming may change the variable type, here from string to NVar, and may merge distinct
// variables. mapFuns leaves a bare variable alone.
TEST(Term, RenamingMayChangeTypeAndMergeVariables) {
  PTerm t = F("f", {V("x"), V("y")});
  auto merged = rename([](const std::string&) { return std::string("z"); }, t);
  EXPECT_EQ(merged, F("f", {V("z"), V("z")}));
  auto numbered = rename([](const std::string& x) { return NVar{x, 7}; }, t);
  EXPECT_EQ(toSExpr(numbered), "(f x_7 y_7)");
  auto mapped = mapFuns([](const std::string& f) { return f + "'"; }, t);
  EXPECT_EQ(toSExpr(mapped), "(f' x y)");
  EXPECT_EQ(mapFuns([](const std::string& f) { return f + "'"; }, V("x")), V("x"));
}

TEST(Term, DeepTermsBuildCompareRenderAndDie) {
  withLargeStack([] {
    auto build = [] {
      PTerm t = V("x");
      for (int i = 0; i < 100000; ++i) t = F("s", {t});
      return t;
    };
    PTerm a = build(), b = build();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a <=> b, std::strong_ordering::equal);
    // Each level adds "(s " and ")", four characters, so 100000 levels over x render in 400001
    // characters.
    EXPECT_EQ(toSExpr(a).size(), 100000u * 4 + 1);
    EXPECT_EQ(vars(a).size(), 1u);
    EXPECT_TRUE(subtermAt(a, Position(100000, 0)));
    auto r = rename([](const std::string&) { return std::string("y"); }, a);
    EXPECT_FALSE(r == a);
  });
  // Tearing down a deep term must not recurse, even on an ordinary stack.
  PTerm t = V("x");
  for (int i = 0; i < 1000000; ++i) t = F("s", {t});
  // Dropping the last reference to the million-level term tears it down here.
  t = V("y");
  SUCCEED();
}

}  // namespace
}  // namespace varnu
