// Shared constraints built by concatenation, and rewrite sequences that share
// their older elements.
#include <gtest/gtest.h>

#include <limits>

#include "rewriting/constrained_term.hpp"
#include "rewriting_test_support.hpp"

namespace varnu {
namespace {
using namespace test;

using Strings = std::vector<std::string>;

// Variable indices 0, 1, 2 appear in the printed forms as x_0, y_1, z_2.
const STerm x = v("x", 0), y = v("y", 1), z = v("z", 2);

Strings texts(const SGuard& g) {
  Strings out;
  for (const auto& t : g) out.push_back(toSExpr(t));
  return out;
}

TEST(Constraint, ConcatenationKeepsOrderAndRepetitions) {
  SConstraint ab(SGuard{gt(x, num(0)), gt(y, num(1))});
  SConstraint c(SGuard{gt(z, num(2))});
  SConstraint none;
  EXPECT_TRUE(SConstraint(SGuard{}).empty());
  // Empty parts contribute nothing, so concatenating only empty parts gives an empty constraint.
  EXPECT_TRUE(SConstraint::concat({none, none}).empty());

  SConstraint abc = SConstraint::concat({none, ab, none, c});
  EXPECT_EQ(texts(abc.flatten()), (Strings{"(> x_0 0)", "(> y_1 1)", "(> z_2 2)"}));
  EXPECT_EQ(abc.size(), 3u);
  EXPECT_EQ(SConstraint::concat({none, ab, none}).identity(), ab.identity()) << "a single part is shared as it is";

  // The parts add up to 3 + 1 + 3 = 7 items, each part's items repeated every time the part
  // appears.
  SConstraint twice = SConstraint::concat({abc, c, abc});
  EXPECT_EQ(texts(twice.flatten()), (Strings{"(> x_0 0)", "(> y_1 1)", "(> z_2 2)", "(> z_2 2)", "(> x_0 0)",
                                             "(> y_1 1)", "(> z_2 2)"}));
  EXPECT_EQ(twice.size(), 7u);

  EXPECT_EQ(texts(none.append(gt(x, y)).flatten()), Strings{"(> x_0 y_1)"});
  EXPECT_EQ(texts(c.append(gt(x, y)).flatten()), (Strings{"(> z_2 2)", "(> x_0 y_1)"}));
  EXPECT_EQ(texts(c.append(SGuard{gt(x, y), gt(y, x)}).flatten()), (Strings{"(> z_2 2)", "(> x_0 y_1)", "(> y_1 x_0)"}));
  // Appending an empty guard returns the same constraint, identity included.
  EXPECT_EQ(c.append(SGuard{}).identity(), c.identity());
  EXPECT_EQ(c.size(), 1u) << "appending builds a new list";

  // Stopping early.
  Strings seen;
  // forEach stops as soon as the callback returns false and then returns false itself; the
  // callback returns false on the fourth item, so exactly four are seen.
  EXPECT_FALSE(twice.forEach([&](const STerm& t) {
    seen.push_back(toSExpr(t));
    return seen.size() < 4;
  }));
  EXPECT_EQ(seen, (Strings{"(> x_0 0)", "(> y_1 1)", "(> z_2 2)", "(> z_2 2)"}));
}

TEST(Constraint, VariablesOfAllParts) {
  SConstraint a(SGuard{gt(x, num(0))});
  SConstraint b(SGuard{eqI(fresh(4), plus(y, num(1)))});
  SConstraint joined = SConstraint::concat({a, b, a});
  // A set, so the x appearing in both copies of a is counted once.
  std::set<VId> expected{x.var(), y.var(), fresh(4).var()};
  EXPECT_EQ(joined.variables(), expected);
  EXPECT_TRUE(SConstraint().variables().empty());
}

TEST(Constraint, RepeatedSharingIsCountedNotBuilt) {
  SConstraint c(SGuard{gt(x, num(0))});
  // Forty doublings give 2^40 items, counted in size without any item being copied.
  for (int i = 0; i < 40; ++i) c = SConstraint::concat({c, c});
  EXPECT_EQ(c.size(), uint64_t{1} << 40);
  EXPECT_EQ(c.variables(), std::set<VId>{x.var()});
  // Flattening it within a computation fails it instead of exhausting memory.
  auto out = run([&](Analysis& a) { return c.flatten(a).size(); }, Reference{}, 2);
  ASSERT_TRUE(std::holds_alternative<Error>(out.outcome));
  EXPECT_EQ(std::get<Error>(out.outcome).kind, Error::MayError);
  EXPECT_EQ(std::get<Error>(out.outcome).message, kBudgetExceeded);
  EXPECT_EQ(out.counter, 2);

  // Thirty more doublings would give 2^70 items, past the uint64_t range, so the size stops at the
  // maximum.
  for (int i = 0; i < 30; ++i) c = SConstraint::concat({c, c});
  EXPECT_EQ(c.size(), std::numeric_limits<uint64_t>::max()) << "the length saturates";
}

TEST(Seq, NewestFirstWithSharedOlderElements) {
  SCTerm s0 = cterm(f1("f", x)), s1 = cterm(x, {gt(x, num(0))}), s2 = cterm(num(1));
  SSeq start = seqStart(s0);
  SSeq one = seqExtend(start, s1);
  SSeq two = seqExtend(one, s2);
  SSeq other = seqExtend(one, s0);
  EXPECT_EQ(show(two), "(f x_0) [] ; x_0 [(> x_0 0)] ; 1 []");
  EXPECT_EQ(show(one), "(f x_0) [] ; x_0 [(> x_0 0)]") << "extending leaves the older sequence as it was";
  // Both extensions of one point at the same older node, so the older part is shared.
  EXPECT_EQ(two->older, other->older);
  EXPECT_EQ(seqLength(two), 3u);
  // The flat form keeps the newest term first; seqToSExpr still prints oldest first, joining with
  // a newline, a tab and "->".
  CRSeq<FId, VId> flat = toCRSeq(two);
  ASSERT_EQ(flat.terms.size(), 3u);
  EXPECT_EQ(toSExpr(flat.terms.front()), "1 []");
  EXPECT_EQ(seqToSExpr("->", flat), "(f x_0) []\n\t-> x_0 [(> x_0 0)]\n\t-> 1 []");
}

TEST(Seq, GraftPutsAContinuationInFrontOfTheOlderElements) {
  // base: b0 b1 b2 (b2 newest); newer: b2 n1 n2, starting where base ends.
  SCTerm b0 = cterm(c("b0")), b1 = cterm(c("b1")), b2 = cterm(c("b2")), n1 = cterm(c("n1")), n2 = cterm(c("n2"));
  SSeq base = seqExtend(seqExtend(seqStart(b0), b1), b2);
  // newer begins with b2, the term base ends with, so b2 appears only once in the graft.
  SSeq newer = seqExtend(seqExtend(seqStart(b2), n1), n2);
  SSeq grafted = seqGraft(newer, base);
  EXPECT_EQ(show(grafted), "b0 [] ; b1 [] ; b2 [] ; n1 [] ; n2 []");
  // Three steps back from n2 pass n1 and b2 and reach the node holding b1, which is base's own
  // older node.
  EXPECT_EQ(grafted->older->older->older, base->older) << "the older part of base is shared";
  EXPECT_EQ(show(base), "b0 [] ; b1 [] ; b2 []");
  EXPECT_EQ(show(newer), "b2 [] ; n1 [] ; n2 []");
  // A one-element base: the continuation alone.
  EXPECT_EQ(show(seqGraft(newer, seqStart(b2))), "b2 [] ; n1 [] ; n2 []");
}

}  // namespace
}  // namespace varnu
