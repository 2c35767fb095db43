#include "type/sort_classes.hpp"

#include <limits>

#include "utils/fatal.hpp"

namespace varnu {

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
  if (st.nat == std::numeric_limits<int64_t>::max()) fatal("Too many sorts to infer.");
  return st.nat++;
}

UfNode nodeForSort(EquivState& st, SortClasses& uf, const ESort& s) {
  auto it = st.sNodes.find(s);
  if (it != st.sNodes.end()) return it->second;
  UfNode n = uf.newNode(SortLabel::of(s));
  st.sNodes.emplace(s, n);
  return n;
}

UfNode varNode(EquivState& st, SortClasses& uf, const NVar& v) {
  auto it = st.vsSort.find(v);
  if (it != st.vsSort.end()) {
    if (!it->second.node) it->second.node = nodeForSort(st, uf, it->second.sort);
    return *it->second.node;
  }
  ESort s = sortUnb(std::to_string(freshNat(st)));
  UfNode n = nodeForSort(st, uf, s);
  st.vsSort.emplace(v, VarSort{std::move(s), n});
  return n;
}

}  // namespace varnu
