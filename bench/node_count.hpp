#pragma once
// Size of a name-keyed system in term nodes, counted as a tree (a shared
// subterm once per occurrence), for the per-node figures of the benchmarks.
#include <cstddef>
#include <vector>

#include "type/sorted_system.hpp"

namespace varnu::bench {

inline std::size_t nodes(const NTerm& t) {
  std::size_t c = 0;
  std::vector<const NTerm*> st{&t};
  while (!st.empty()) {
    const NTerm* u = st.back();
    st.pop_back();
    ++c;
    if (!u->isVar())
      for (const auto& a : u->args()) st.push_back(&a);
  }
  return c;
}

inline std::size_t nodes(const NLCTRS& s) {
  std::size_t c = 0;
  for (const auto& r : s.rules) {
    c += nodes(r.rule.lhs) + nodes(r.rule.rhs);
    for (const auto& g : r.guard) c += nodes(g);
  }
  return c;
}

}  // namespace varnu::bench
