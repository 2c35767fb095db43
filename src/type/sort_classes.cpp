/*
 * Implements the inference-state helpers: how class labels combine on a merge, the fresh-number
 * counter, and the single node kept per inference sort. nodeForSort, nodeForUnbound and varNode
 * all go through SortNodes, so one sort never gets two nodes. varNode draws a counter number for
 * an undeclared variable and records it in vsSort, so later calls for the same variable return the
 * same node.
 */
#include "type/sort_classes.hpp"

#include <limits>

#include "utils/fatal.hpp"

namespace varnu {

// A conflict on either side is sticky. For example, survivor unbound "3" and absorbed literal Int
// give the absorbed label, while literals Int and Bool give the conflict mark.
SortLabel mergeLabels(const SortLabel& x, const SortLabel& y) {
  if (x.conflict || y.conflict) return SortLabel::conflictMark();
  const ESort& a = x.sort;
  const ESort& b = y.sort;
  if (a.kind == ESort::SortLit) {
    if (b.kind != ESort::SortLit) return x;
    return a.name == b.name ? x : SortLabel::conflictMark();
  }
  if (b.kind == ESort::SortLit) return y;
  if (a.kind == ESort::SortUnb) return x;
  return y;  // a parameter gives way to the absorbed parameter or unbound sort
}

int64_t freshNat(EquivState& st) {
  // Stops before the increment could overflow, so every number drawn stays distinct.
  if (st.nat == std::numeric_limits<int64_t>::max()) fatal("Too many sorts to infer.");
  return st.nat++;
}

namespace {

// The number an unbound sort's name stands for when it is the plain decimal
// form the counter gives (no sign, no leading zero), else -1.
int64_t nameNumber(const ESort& s) {
  // Names longer than 18 digits are refused so that n * 10 cannot overflow int64_t. For example,
  // "12" gives 12, while "012" and "-1" give -1.
  if (s.kind != ESort::SortUnb || s.name.empty() || s.name.size() > 18) return -1;
  if (s.name[0] == '0' && s.name.size() > 1) return -1;
  int64_t n = 0;
  for (char c : s.name) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

}  // namespace

const UfNode* SortNodes::find(const ESort& s) const {
  int64_t n = nameNumber(s);
  if (n >= 0) return findUnbound(n);
  return findNamed(s);
}

const UfNode* SortNodes::findNamed(const ESort& s) const {
  auto it = named_.find(s);
  return it == named_.end() ? nullptr : &it->second;
}

void SortNodes::add(const ESort& s, UfNode node) {
  int64_t n = nameNumber(s);
  if (n >= 0) {
    addUnbound(n, node);
    return;
  }
  named_.emplace(s, node);
}

void SortNodes::addUnbound(int64_t n, UfNode node) {
  // The array only grows in modest steps; a far-off number goes to the map.
  const auto k = static_cast<uint64_t>(n);
  // With 10 slots, number 1000 is within the bound 1044 and grows the array to 1001 entries.
  // Number 5000 goes to named_ and bumps unboundNamed_, which tells findUnbound to consult the
  // map.
  if (n >= 0 && k <= byNumber_.size() * 2 + 1024) {
    if (k >= byNumber_.size()) byNumber_.resize(static_cast<std::size_t>(k) + 1, kNone);
    byNumber_[static_cast<std::size_t>(k)] = node;
    return;
  }
  named_.emplace(ESort{ESort::SortUnb, std::to_string(n)}, node);
  ++unboundNamed_;
}

UfNode nodeForSort(EquivState& st, SortClasses& uf, const ESort& s) {
  if (const UfNode* known = st.sNodes.find(s)) return *known;
  UfNode n = uf.newNode(SortLabel::of(s));
  st.sNodes.add(s, n);
  return n;
}

UfNode nodeForUnbound(EquivState& st, SortClasses& uf, int64_t n) {
  if (const UfNode* known = st.sNodes.findUnbound(n)) return *known;
  UfNode node = uf.newNode(SortLabel::of(sortUnb(std::to_string(n))));
  st.sNodes.addUnbound(n, node);
  return node;
}

UfNode varNode(EquivState& st, SortClasses& uf, const NVar& v) {
  auto it = st.vsSort.find(v);
  if (it != st.vsSort.end()) {
    if (!it->second.node) it->second.node = nodeForSort(st, uf, it->second.sort);
    return *it->second.node;
  }
  int64_t k = freshNat(st);
  UfNode n = nodeForUnbound(st, uf, k);
  st.vsSort.emplace(v, VarSort{sortUnb(std::to_string(k)), n});
  return n;
}

}  // namespace varnu
