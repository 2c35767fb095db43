// Sort classes: the merge rule of the labelled union-find, the combination of
// labels, and the nodes kept for sorts and variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "type/sort_classes.hpp"

namespace varnu {
namespace {

// Each helper wraps one sort variant in a label, so the tables below compare labels with labels.
SortLabel lit(const std::string& n) { return SortLabel::of(sortLit(n)); }
SortLabel pol(const std::string& n) { return SortLabel::of(sortPol(n)); }
SortLabel unb(const std::string& n) { return SortLabel::of(sortUnb(n)); }

// The variant is compared before the name (literal below polymorphic below unbound), and names
// compare as text, so "10" sorts before "2". toESort maps a concrete sort to the literal variant
// and a parameter to the polymorphic one.
TEST(ESort, OrderedByVariantThenName) {
  EXPECT_LT(sortLit("zzz"), sortPol("a"));
  EXPECT_LT(sortPol("zzz"), sortUnb("0"));
  EXPECT_LT(sortUnb("1"), sortUnb("10"));
  EXPECT_LT(sortUnb("10"), sortUnb("2"));
  EXPECT_EQ(toESort(sort("Int")), sortLit("Int"));
  EXPECT_EQ(toESort(psort("A")), sortPol("A"));
}

// The table fixes the merge rule. Two different literals give the conflict mark, and a literal
// wins over either other variant in both positions. Of two unbound labels the first is kept, but
// of two polymorphic ones the second. Unbound beats polymorphic, and the conflict mark absorbs
// everything.
TEST(MergeLabels, Table) {
  struct Case {
    SortLabel x, y, want;
  };
  const SortLabel conflict = SortLabel::conflictMark();
  const Case cases[] = {
      {lit("Int"), lit("Int"), lit("Int")},
      {lit("Int"), lit("Bool"), conflict},
      {lit("Int"), pol("A"), lit("Int")},
      {lit("Int"), unb("3"), lit("Int")},
      {pol("A"), lit("Int"), lit("Int")},
      {unb("3"), lit("Int"), lit("Int")},
      {unb("3"), pol("A"), unb("3")},
      {unb("3"), unb("5"), unb("3")},
      {pol("A"), pol("B"), pol("B")},
      {pol("A"), unb("5"), unb("5")},
      {conflict, lit("Int"), conflict},
      {unb("1"), conflict, conflict},
      {conflict, conflict, conflict},
  };
  for (const auto& c : cases) EXPECT_EQ(mergeLabels(c.x, c.y), c.want);
}

TEST(UnionFind, TieKeepsSecondArgumentsRootAndItsLabelFirst) {
  // Equal ranks: the second argument's class survives with rank 1.
  SortClasses uf;
  UfNode a = uf.newNode(unb("3"));
  UfNode b = uf.newNode(unb("5"));
  // true means that two distinct classes were joined.
  EXPECT_TRUE(uf.mergeNodes(a, b, mergeLabels));
  // On a tie b's root survives, and its label goes first into mergeLabels: mergeLabels(unb 5, unb
  // 3) keeps the first, so the class is named 5.
  EXPECT_EQ(uf.classLabel(a), unb("5"));
  EXPECT_EQ(uf.classRank(a), 1u);
  EXPECT_EQ(uf.findFrozen(a), b);

  SortClasses uf2;
  UfNode c = uf2.newNode(unb("3"));
  UfNode d = uf2.newNode(unb("5"));
  // With the arguments reversed, c's root survives and the class keeps the name 3.
  uf2.mergeNodes(d, c, mergeLabels);
  EXPECT_EQ(uf2.classLabel(d), unb("3"));
}

// The class {a, b} has rank 1 and label unb 2, and lone has rank 0. The rank-1 root survives in
// either order and its label goes first, so mergeLabels(unb 2, unb 7) gives 2. The rank stays 1
// because the ranks differed.
TEST(UnionFind, HigherRankSurvivesWhicheverArgumentItIs) {
  for (bool bigFirst : {true, false}) {
    SortClasses uf;
    UfNode a = uf.newNode(unb("1"));
    UfNode b = uf.newNode(unb("2"));
    uf.mergeNodes(a, b, mergeLabels);  // class of rank 1 named 2
    UfNode lone = uf.newNode(unb("7"));
    if (bigFirst)
      uf.mergeNodes(a, lone, mergeLabels);
    else
      uf.mergeNodes(lone, a, mergeLabels);
    EXPECT_EQ(uf.classLabel(lone), unb("2"));
    EXPECT_EQ(uf.classRank(lone), 1u);
  }
}

// Merging a node with itself or with a member of its own class returns false and leaves rank and
// label as they were. Here a and b tie to unb 2, then that rank-1 class meets lit Int, so before
// is lit Int.
TEST(UnionFind, MergingWithinOneClassChangesNothing) {
  SortClasses uf;
  UfNode a = uf.newNode(unb("1"));
  UfNode b = uf.newNode(unb("2"));
  UfNode c = uf.newNode(lit("Int"));
  EXPECT_FALSE(uf.mergeNodes(a, a, mergeLabels));
  EXPECT_EQ(uf.classRank(a), 0u);
  uf.mergeNodes(a, b, mergeLabels);
  uf.mergeNodes(b, c, mergeLabels);
  SortLabel before = uf.classLabel(a);
  std::uint32_t rank = uf.classRank(a);
  EXPECT_FALSE(uf.mergeNodes(c, a, mergeLabels));
  EXPECT_FALSE(uf.mergeNodes(b, b, mergeLabels));
  EXPECT_EQ(uf.classLabel(a), before);
  EXPECT_EQ(uf.classRank(a), rank);
}

// Polymorphic and unbound give the unbound label in both argument orders, so which root survives
// does not matter.
TEST(UnionFind, PolymorphicInstanceTakesTheUnboundName) {
  for (bool instFirst : {true, false}) {
    SortClasses uf;
    UfNode p = uf.newNode(pol("4"));
    UfNode u = uf.newNode(unb("9"));
    if (instFirst)
      uf.mergeNodes(p, u, mergeLabels);
    else
      uf.mergeNodes(u, p, mergeLabels);
    EXPECT_EQ(uf.classLabel(p), unb("9"));
  }
}

// Int with Bool gives the conflict mark, and the later merges with an unbound node and an Int node
// cannot remove it.
TEST(UnionFind, ConflictMarkStays) {
  SortClasses uf;
  UfNode i = uf.newNode(lit("Int"));
  UfNode b = uf.newNode(lit("Bool"));
  uf.mergeNodes(i, b, mergeLabels);
  EXPECT_TRUE(uf.classLabel(i).conflict);
  UfNode u = uf.newNode(unb("1"));
  UfNode r = uf.newNode(lit("Int"));
  uf.mergeNodes(u, i, mergeLabels);
  uf.mergeNodes(r, u, mergeLabels);
  EXPECT_TRUE(uf.classLabel(r).conflict);
}

TEST(UnionFind, PathCompressionKeepsRootsAndLabels) {
  SortClasses uf;
  std::vector<UfNode> ns;
  for (int i = 0; i < 64; ++i) ns.push_back(uf.newNode(unb(std::to_string(i))));
  // The merges pair equal-rank roots in rounds of step 1, 2, 4 and so on up to 32. That is six
  // rounds of ties, which make one class of rank 6. Each tie keeps the second argument's root, so
  // the final root is ns[63].
  for (int step = 1; step < 64; step *= 2)
    for (int i = 0; i + step < 64; i += 2 * step) uf.mergeNodes(ns[i], ns[i + step], mergeLabels);
  UfNode root = uf.findFrozen(ns[0]);
  SortLabel label = uf.classLabel(ns[0]);
  // find may shorten paths, but it must leave every node's root and the class label unchanged.
  for (UfNode n : ns) EXPECT_EQ(uf.find(n), root);
  EXPECT_EQ(uf.classLabel(ns[63]), label);
  EXPECT_EQ(uf.classRank(ns[5]), 6u);
}

// nodeForSort keeps one node per sort. A literal and an unbound sort with the same name are
// different sorts, so they get separate nodes.
TEST(EquivState, NodeForSortIsMadeOnce) {
  EquivState st;
  SortClasses uf;
  UfNode a = nodeForSort(st, uf, sortLit("Int"));
  UfNode b = nodeForSort(st, uf, sortLit("Int"));
  EXPECT_EQ(a, b);
  EXPECT_EQ(uf.size(), 1u);
  EXPECT_NE(nodeForSort(st, uf, sortUnb("Int")), a);
}

TEST(EquivState, VarNodeDrawsOnlyForUndeclaredVariables) {
  EquivState st;
  SortClasses uf;
  // A declared variable takes the node of its declared sort and does not draw from the counter
  // (st.nat stays 7). An undeclared one draws 7 as its unbound name and moves the counter to 8.
  st.nat = 7;
  st.vsSort.emplace(NVar{"x", 0}, VarSort{sortLit("Int"), std::nullopt});
  UfNode x = varNode(st, uf, {"x", 0});
  EXPECT_EQ(st.nat, 7);
  EXPECT_EQ(x, nodeForSort(st, uf, sortLit("Int")));

  UfNode y = varNode(st, uf, {"y", 0});
  EXPECT_EQ(st.nat, 8);
  EXPECT_EQ(uf.classLabel(y), unb("7"));
  // A second lookup reuses the node, because the key is name and index together; y with index 1
  // therefore draws 8.
  EXPECT_EQ(varNode(st, uf, {"y", 0}), y);
  EXPECT_EQ(st.nat, 8);
  // Same name, other index: another variable.
  EXPECT_NE(varNode(st, uf, {"y", 1}), y);
  EXPECT_EQ(st.nat, 9);
}

TEST(EquivState, EveryUnboundNameHasItsOwnNode) {
  // Names the counter gives and names it never gives ("007", a sign, far
  // numbers, more digits than a number holds) are all distinct sorts, each
  // with one node, whichever way it is asked for.
  EquivState st;
  SortClasses uf;
  const std::vector<std::string> names = {
      "0", "7", "007", "-7", "70", "1000000000000000", "99999999999999999999", "", "7a", "1024", "2049",
      "18446744073709551616"};
  std::vector<UfNode> nodes;
  for (const auto& n : names) nodes.push_back(nodeForSort(st, uf, sortUnb(n)));
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(nodeForSort(st, uf, sortUnb(names[i])), nodes[i]) << names[i];
    EXPECT_EQ(uf.classLabel(nodes[i]), unb(names[i])) << names[i];
    for (std::size_t j = 0; j < i; ++j) EXPECT_NE(nodes[i], nodes[j]) << names[i] << " " << names[j];
  }
  EXPECT_EQ(uf.size(), names.size());
  // The counter's names meet the nodes made from their text, and the other
  // way round.
  EXPECT_EQ(nodeForUnbound(st, uf, 7), nodes[1]);
  EXPECT_EQ(nodeForUnbound(st, uf, 1000000000000000), nodes[5]);
  UfNode fresh = nodeForUnbound(st, uf, 12);
  EXPECT_EQ(nodeForSort(st, uf, sortUnb("12")), fresh);
  EXPECT_EQ(uf.classLabel(fresh), unb("12"));
  EXPECT_NE(nodeForSort(st, uf, sortLit("12")), fresh);
  EXPECT_EQ(uf.size(), names.size() + 2);
}

TEST(EquivState, FreshNatCountsUp) {
  EquivState st;
  // freshNat returns the counter and then increments it.
  EXPECT_EQ(freshNat(st), 0);
  EXPECT_EQ(freshNat(st), 1);
  EXPECT_EQ(st.nat, 2);
}

}  // namespace
}  // namespace varnu
