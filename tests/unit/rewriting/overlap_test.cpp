/*
 * Checks the overlaps and unify functions on plain string terms. overlaps(inner, outer) unifies
 * the inner rule's left side with each function position of the outer rule's left side, in
 * pre-order. The inner rule's variables are tagged _L and the outer rule's _R, so the two rules
 * never share variables. Each resulting pair records the unifier, the position, the instantiated
 * outer left side (top) and the two sides of the pair.
 */
#include <gtest/gtest.h>

#include "rewriting/overlap.hpp"

namespace varnu {
namespace {

using PTerm = Term<std::string, std::string>;
using TTerm = Term<std::string, Tagged<std::string>>;
PTerm V(const char* x) { return PTerm::Var(x); }
PTerm F(const char* f, std::vector<PTerm> args = {}) { return PTerm::Fun(f, std::move(args)); }
using PRule = Rule<std::string, std::string>;

std::string substText(const Subst<std::string, Tagged<std::string>>& s) {
  std::string out;
  for (const auto& [x, t] : s) out += toSExpr(x) + "->" + toSExpr(t) + " ";
  return out;
}

// Both roots are f, so the inner x is bound to the outer y. The pair is the inner rule's right
// side, (g y_R), against the outer rule's right side, (h y_R).
TEST(Overlap, InnerVariableGivesWayToOuterVariable) {
  auto cps = overlaps(PRule{F("f", {V("x")}), F("g", {V("x")})}, PRule{F("f", {V("y")}), F("h", {V("y")})});
  ASSERT_EQ(cps.size(), 1u);
  EXPECT_EQ(substText(cps[0].subst), "x_L->y_R ");
  EXPECT_EQ(toSExpr(cps[0].left), "(g y_R)");
  EXPECT_EQ(toSExpr(cps[0].right), "(h y_R)");
  EXPECT_TRUE(cps[0].leftPos.empty());
}

TEST(Overlap, NestedOverlapAndPositionsInPreOrder) {
  PRule r1{F("f", {F("g", {V("x")})}), F("a")};
  PRule r2{F("g", {F("b")}), F("c")};
  auto self1 = overlaps(r1, r1);
  ASSERT_EQ(self1.size(), 1u);
  EXPECT_TRUE(self1[0].leftPos.empty());
  // g(b) fits the subterm g(x) at position [0], with x := b. Placing c there gives (f c). The
  // reverse direction has no overlap, because f never occurs in g(b).
  auto in = overlaps(r2, r1);
  ASSERT_EQ(in.size(), 1u);
  EXPECT_EQ(in[0].leftPos, Position{0});
  EXPECT_EQ(toSExpr(in[0].left), "(f c)");
  EXPECT_EQ(toSExpr(in[0].top), "(f (g b))");
  EXPECT_EQ(toSExpr(in[0].right), "a");
  EXPECT_TRUE(overlaps(r1, r2).empty());

  // The + rule fits both sums of outer, so positions [0] and [1] are reported in pre-order. At
  // [0], y_L is bound to the constant 1.
  PRule plus{F("+", {V("x"), V("y")}), V("z")};
  PRule outer{F("f", {F("+", {V("x"), F("1")}), F("+", {V("z"), F("2")})}), F("a")};
  auto two = overlaps(plus, outer);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].leftPos, Position{0});
  EXPECT_EQ(two[1].leftPos, Position{1});
  EXPECT_EQ(substText(two[0].subst), "x_L->x_R y_L->1 ");
}

TEST(Overlap, VariableBoundToFunctionTermWhicheverSide) {
  // First f(g(x), x) against f(y, b) binds y_R to g(x_L); then x_L meets b. Resolving gives x_L ->
  // b and y_R -> (g b).
  auto cps = overlaps(PRule{F("f", {F("g", {V("x")}), V("x")}), F("a")},
                      PRule{F("f", {V("y"), F("b")}), F("c")});
  ASSERT_EQ(cps.size(), 1u);
  EXPECT_EQ(substText(cps[0].subst), "x_L->b y_R->(g b) ");
}

TEST(Overlap, OccursCheckAndClashesGiveNoUnifier) {
  using T = TTerm;
  auto X = [](const char* n, Side s) { return T::Var(Tagged<std::string>{s, n}); };
  auto Fn = [](const char* f, std::vector<T> a) { return T::Fun(f, std::move(a)); };
  // Fails the occurs check: x would have to equal g(x).
  EXPECT_FALSE(unify(X("x", Side::Left), Fn("g", {X("x", Side::Left)})));
  // x_L is bound to y_R, after which y_R would have to equal g(y_R), so the occurs check fails.
  EXPECT_FALSE(unify(Fn("f", {X("x", Side::Left), X("x", Side::Left)}),
                     Fn("f", {X("y", Side::Right), Fn("g", {X("y", Side::Right)})})));
  EXPECT_FALSE(unify(Fn("f", {}), Fn("g", {})));
  EXPECT_FALSE(unify(Fn("f", {X("x", Side::Left)}), Fn("f", {X("x", Side::Left), X("y", Side::Left)})));
  // x_L is first bound to y_R, then y_R to z_R. Both variables end bound to z_R.
  auto s = unify(Fn("f", {X("x", Side::Left), X("x", Side::Left)}), Fn("f", {X("y", Side::Right), X("z", Side::Right)}));
  ASSERT_TRUE(s);
  EXPECT_EQ(substText(*s), "x_L->z_R y_R->z_R ");
}

}  // namespace
}  // namespace varnu
