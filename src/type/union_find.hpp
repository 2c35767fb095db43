#pragma once
// A union-find structure whose classes carry a label. Union by rank with path
// compression. Which root survives a merge, and the order in which the two
// labels reach the combining function, are fixed: the names of inferred sorts
// depend on them.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace varnu {

using UfNode = std::size_t;

template <class Label>
class LabelledUnionFind {
 public:
  // A node in a class of its own, rank 0.
  UfNode newNode(Label label) {
    UfNode n = parent_.size();
    parent_.push_back(n);
    rank_.push_back(0);
    label_.push_back(std::move(label));
    return n;
  }

  std::size_t size() const { return parent_.size(); }

  // The root of n's class; shortens the path on the way.
  UfNode find(UfNode n) {
    UfNode root = n;
    while (parent_[root] != root) root = parent_[root];
    while (parent_[n] != root) {
      UfNode next = parent_[n];
      parent_[n] = root;
      n = next;
    }
    return root;
  }

  // The root without changing the structure (for a frozen structure).
  UfNode findFrozen(UfNode n) const {
    while (parent_[n] != n) n = parent_[n];
    return n;
  }

  // Joins the classes of a and b. The root of higher rank survives; on equal
  // ranks b's root survives and gains a rank. The new label is
  // combine(survivor's label, absorbed root's label). False when a and b
  // already share a class (nothing changes then).
  template <class Combine>
  bool mergeNodes(UfNode a, UfNode b, const Combine& combine) {
    UfNode ra = find(a);
    UfNode rb = find(b);
    if (ra == rb) return false;
    UfNode survivor = rb;
    UfNode absorbed = ra;
    if (rank_[ra] > rank_[rb]) {
      survivor = ra;
      absorbed = rb;
    } else if (rank_[ra] == rank_[rb]) {
      ++rank_[rb];
    }
    parent_[absorbed] = survivor;
    label_[survivor] = combine(label_[survivor], label_[absorbed]);
    return true;
  }

  const Label& classLabel(UfNode n) const { return label_[findFrozen(n)]; }
  std::uint32_t classRank(UfNode n) const { return rank_[findFrozen(n)]; }
  bool sameClass(UfNode a, UfNode b) const { return findFrozen(a) == findFrozen(b); }

 private:
  std::vector<UfNode> parent_;
  std::vector<std::uint32_t> rank_;
  std::vector<Label> label_;
};

}  // namespace varnu
