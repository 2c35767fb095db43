// The searches for a trivial constrained equation among rewrite sequences, and
// for a pair of sequences whose newest terms are equal: which one is found,
// and which queries were asked on the way.
#include <gtest/gtest.h>

#include "analysis/confluence/find_trivial.hpp"
#include "rewriting/rewriting_test_support.hpp"

namespace varnu {
namespace {
using namespace test;

using Strings = std::vector<std::string>;

const STerm x = v("x", 0), y = v("y", 1), z = v("z", 2);
const STerm a = c("a"), b = c("b");

SSeq one(STerm t, SGuard g = {}) { return seqStart(cterm(std::move(t), std::move(g))); }

// Sequences whose newest element is an equation.
const SSeq refusedAtOnce = one(consEq(num(1), num(2)));                                     // no query, not trivial
const SSeq equalSides = one(consEq(a, a));                                                   // no query, trivial
const SSeq onlyOlderTrivial = seqExtend(equalSides, cterm(consEq(a, b)));                   // no query, not trivial
const SSeq shifted = one(consEq(plus(x, num(1)), plus(y, num(1))), {eqI(x, y)});            // one query
const SSeq swapped = one(consEq(plus(x, num(1)), plus(num(1), x)), {ge(x, num(0))});        // one query

const std::string shiftedQuery =
    "(declare-fun x_0 () Int) (declare-fun y_1 () Int) (assert (and (not (=> (= x_0 y_1) (= x_0 y_1)))))";
const std::string swappedQuery = "(declare-fun x_0 () Int) (assert (and (not (=> (>= x_0 0) (and (= x_0 1) (= 1 x_0))))))";

TEST(FindTrivial, NothingToExamine) {
  SSys sys = intSystem({});
  for (const auto& seqs : {std::vector<SSeq>{}, std::vector<SSeq>{nullptr, nullptr}}) {
    std::optional<SSeq> found = equalSides;
    Dialogue d = talk("", 0, [&](Analysis& an) { found = findTrivial(an, sys, seqs); });
    EXPECT_FALSE(found);
    EXPECT_EQ(d.text(), "");
  }
}

TEST(FindTrivial, TheFirstSequenceWhoseNewestElementIsTrivial) {
  SSys sys = intSystem({});
  const std::vector<SSeq> seqs{nullptr, onlyOlderTrivial, refusedAtOnce, swapped, shifted, equalSides};
  std::optional<SSeq> found;
  Dialogue d = talk("sat\nunsat\n", 3, [&](Analysis& an) { found = findTrivial(an, sys, seqs); });
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, shifted) << "later trivial sequences are not looked at";
  EXPECT_EQ(d.queries(), (Strings{swappedQuery, shiftedQuery}));
  EXPECT_EQ(d.counter, 3);

  // The same search over sequences handed over one at a time.
  int visited = 0;
  d = talk("sat\nunsat\n", 3, [&](Analysis& an) {
    found = findTrivialIn(an, sys, [&](auto&& visit) {
      for (const auto& s : seqs) {
        ++visited;
        if (visit(s)) return true;
      }
      return false;
    });
  });
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, shifted);
  EXPECT_EQ(visited, 5);
  EXPECT_EQ(d.queries(), (Strings{swappedQuery, shiftedQuery}));

  // None trivial: none, after every query.
  d = talk("sat\nsat\n", 0, [&](Analysis& an) { found = findTrivial(an, sys, std::vector<SSeq>{swapped, refusedAtOnce, shifted}); });
  EXPECT_FALSE(found);
  EXPECT_EQ(d.queries(), (Strings{swappedQuery, shiftedQuery}));
}

TEST(FindTrivial, AnUndecidedQueryEndsTheSearch) {
  SSys sys = intSystem({});
  const std::vector<SSeq> seqs{swapped, shifted, equalSides, swapped};
  for (bool lazy : {false, true}) {
    SCOPED_TRACE(lazy ? "findTrivialIn" : "findTrivial");
    Dialogue d = talk("sat\nunknown\n", 8, [&](Analysis& an) {
      if (lazy) {
        findTrivialIn(an, sys, [&](auto&& visit) {
          for (const auto& s : seqs)
            if (visit(s)) return true;
          return false;
        });
      } else {
        findTrivial(an, sys, seqs);
      }
      ADD_FAILURE() << "the search went on";
    });
    ASSERT_TRUE(d.error);
    EXPECT_EQ(d.error->kind, Error::MayError);
    EXPECT_EQ(d.error->message, kUndecided);
    EXPECT_EQ(d.queries(), (Strings{swappedQuery, shiftedQuery}));
    EXPECT_EQ(d.counter, 8);
  }
}

TEST(FindEquivs, PairsInOrderUnderTheJointConstraint) {
  SSys sys = intSystem({});
  const SSeq x1 = one(x, {gt(x, num(0))}), x2 = one(y, {gt(y, num(0))});
  const SSeq y1 = one(z, {gt(z, num(0))}), y2 = one(num(3));
  std::optional<std::pair<SSeq, SSeq>> found;
  // x1 with y1, x1 with y2, x2 with y1: the third holds; x2 with y2 is never tried.
  Dialogue d = talk("sat\nsat\nunsat\n", 0, [&](Analysis& an) {
    found = findEquivs(an, sys, std::vector<SSeq>{nullptr, x1, x2}, std::vector<SSeq>{y1, nullptr, y2});
  });
  ASSERT_TRUE(found);
  EXPECT_EQ(found->first, x2);
  EXPECT_EQ(found->second, y1);
  EXPECT_EQ(d.queries(),
            (Strings{"(declare-fun x_0 () Int) (declare-fun z_2 () Int) "
                     "(assert (and (not (=> (and (> x_0 0) (> z_2 0)) (= x_0 z_2)))))",
                     "(declare-fun x_0 () Int) (assert (and (not (=> (> x_0 0) (= x_0 3)))))",
                     "(declare-fun y_1 () Int) (declare-fun z_2 () Int) "
                     "(assert (and (not (=> (and (> y_1 0) (> z_2 0)) (= y_1 z_2)))))"}));

  // Nothing passes; an undecided query ends the search.
  d = talk("", 0, [&](Analysis& an) { found = findEquivs(an, sys, std::vector<SSeq>{x1}, std::vector<SSeq>{y1, one(a)}); });
  EXPECT_FALSE(found);
  EXPECT_EQ(d.queries().size(), 1u) << "a is no value: refused without a query";
  d = talk("unknown\n", 0, [&](Analysis& an) { findEquivs(an, sys, std::vector<SSeq>{x1, x2}, std::vector<SSeq>{y1}); });
  ASSERT_TRUE(d.error);
  EXPECT_EQ(d.error->message, kUndecided);
  EXPECT_EQ(d.queries().size(), 1u);
}

}  // namespace
}  // namespace varnu
