#pragma once
// Constrained terms as the rewriting searches keep them: a term with its
// constraint, where the constraint is a shared, immutable list that is built
// by concatenation. Parallel steps join the constraints of all arguments and
// calculation steps append one equation, so the same list is repeated many
// times over; sharing keeps memory linear in what was built while the list
// itself may be far longer. Also rewrite sequences, newest element first,
// whose older elements are shared with the sequences they extend.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "data/lctrs/rule.hpp"
#include "data/sexpr.hpp"
#include "rewriting/environment.hpp"

namespace varnu {

inline uint64_t saturatingAdd(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}
inline uint64_t saturatingMul(uint64_t a, uint64_t b) {
  if (a == 0 || b == 0) return 0;
  return a > std::numeric_limits<uint64_t>::max() / b ? std::numeric_limits<uint64_t>::max() : a * b;
}

// A list of Boolean terms read as their conjunction; empty means true.
template <class F, class V>
class Constraint {
 public:
  using T = Term<F, V>;

  Constraint() = default;
  Constraint(Guard<F, V> items) {  // NOLINT: a guard is a constraint
    if (items.empty()) return;
    auto n = std::make_shared<Node>();
    n->length = items.size();
    n->items = std::move(items);
    node_ = std::move(n);
  }

  // The parts one after another; empty parts are skipped, and a single
  // non-empty part is returned as it is.
  static Constraint concat(const std::vector<Constraint>& parts) {
    std::size_t nonEmpty = 0;
    const Constraint* only = nullptr;
    for (const auto& p : parts)
      if (!p.empty()) {
        ++nonEmpty;
        only = &p;
      }
    if (nonEmpty == 0) return {};
    if (nonEmpty == 1) return *only;
    auto n = std::make_shared<Node>();
    n->parts.reserve(nonEmpty);
    for (const auto& p : parts)
      if (!p.empty()) {
        n->length = saturatingAdd(n->length, p.size());
        n->parts.push_back(p);
      }
    return Constraint(std::move(n));
  }

  // This list followed by one more term.
  Constraint append(T t) const {
    if (empty()) return Constraint(Guard<F, V>{std::move(t)});
    return concat({*this, Constraint(Guard<F, V>{std::move(t)})});
  }
  Constraint append(const Guard<F, V>& more) const {
    if (more.empty()) return *this;
    return concat({*this, Constraint(more)});
  }

  bool empty() const noexcept { return !node_; }
  // The number of terms, saturating at the largest 64-bit value.
  uint64_t size() const noexcept { return node_ ? node_->length : 0; }
  const void* identity() const noexcept { return node_.get(); }

  // Calls f on every term in order; stops early when f returns false.
  template <class Fn>
  bool forEach(Fn&& f) const {
    if (!node_) return true;
    std::vector<const Node*> stack{node_.get()};
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      if (n->parts.empty()) {
        for (const auto& t : n->items)
          if (!f(t)) return false;
        continue;
      }
      for (auto it = n->parts.rbegin(); it != n->parts.rend(); ++it) stack.push_back(it->node_.get());
    }
    return true;
  }

  // The terms as one list. Its length must fit in the computation's budget,
  // so a list repeated beyond it fails the computation instead of exhausting
  // memory.
  Guard<F, V> flatten(Analysis& a) const {
    a.chargeTransient(saturatingMul(size(), sizeof(T)));
    return flatten();
  }
  Guard<F, V> flatten() const {
    Guard<F, V> out;
    out.reserve(static_cast<std::size_t>(std::min<uint64_t>(size(), 1 << 20)));
    forEach([&](const T& t) {
      out.push_back(t);
      return true;
    });
    return out;
  }

  // Every distinct variable of the terms.
  std::set<V> variables() const {
    std::set<V> out;
    std::set<const void*> seenNodes;
    // A shared part need be read once: its variables do not change.
    std::vector<const Node*> stack;
    if (node_) stack.push_back(node_.get());
    while (!stack.empty()) {
      const Node* n = stack.back();
      stack.pop_back();
      if (!seenNodes.insert(n).second) continue;
      for (const auto& t : n->items) forEachVarNode(t, [&](const T& x) { out.insert(x.var()); });
      for (const auto& p : n->parts) stack.push_back(p.node_.get());
    }
    return out;
  }

 private:
  struct Node {
    uint64_t length = 0;
    Guard<F, V> items;                 // a leaf
    std::vector<Constraint> parts;     // or the concatenation of these
  };
  explicit Constraint(std::shared_ptr<const Node> n) : node_(std::move(n)) {}
  explicit Constraint(std::shared_ptr<Node> n) : node_(std::move(n)) {}

  std::shared_ptr<const Node> node_;
};

template <class F, class V>
struct CTerm {
  Term<F, V> term;
  Constraint<F, V> constraint;

  ConstrainedTerm<F, V> toConstrainedTerm() const { return {term, constraint.flatten()}; }
};

template <class F, class V>
CTerm<F, V> cterm(Term<F, V> t, Guard<F, V> c = {}) {
  return CTerm<F, V>{std::move(t), Constraint<F, V>(std::move(c))};
}

namespace detail {
// What one kept sequence element costs, roughly: its node, its term's new
// spine and its constraint's new node.
inline constexpr std::size_t kSeqElementBytes = 256;
}  // namespace detail

// A rewrite sequence: its newest element and the sequence it extends.
template <class F, class V>
struct SeqNode;
template <class F, class V>
using Seq = std::shared_ptr<const SeqNode<F, V>>;
template <class F, class V>
struct SeqNode {
  CTerm<F, V> newest;
  Seq<F, V> older;  // null for the start
};

template <class F, class V>
Seq<F, V> seqStart(CTerm<F, V> x) {
  return std::make_shared<const SeqNode<F, V>>(SeqNode<F, V>{std::move(x), nullptr});
}
template <class F, class V>
Seq<F, V> seqExtend(const Seq<F, V>& s, CTerm<F, V> y) {
  return std::make_shared<const SeqNode<F, V>>(SeqNode<F, V>{std::move(y), s});
}

// The elements newest first, as the model's sequence type holds them.
template <class F, class V>
CRSeq<F, V> toCRSeq(const Seq<F, V>& s) {
  CRSeq<F, V> out;
  for (const SeqNode<F, V>* n = s.get(); n; n = n->older.get()) out.terms.push_back(n->newest.toConstrainedTerm());
  return out;
}

template <class F, class V>
std::size_t seqLength(const Seq<F, V>& s) {
  std::size_t k = 0;
  for (const SeqNode<F, V>* n = s.get(); n; n = n->older.get()) ++k;
  return k;
}

// The sequence `newer` (newest first, ending in the same element that starts
// `base`'s newest) put in front of the elements of `base` older than its newest.
template <class F, class V>
Seq<F, V> seqGraft(const Seq<F, V>& newer, const Seq<F, V>& base) {
  std::vector<const CTerm<F, V>*> items;
  for (const SeqNode<F, V>* n = newer.get(); n; n = n->older.get()) items.push_back(&n->newest);
  Seq<F, V> acc = base ? base->older : nullptr;
  for (std::size_t i = items.size(); i-- > 0;)
    acc = std::make_shared<const SeqNode<F, V>>(SeqNode<F, V>{*items[i], acc});
  return acc;
}

}  // namespace varnu
