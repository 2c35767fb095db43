#pragma once
// Overlaps of one rule into another: side-tagged variables, the most general
// unifier with its fixed choice of surviving variables, and the overlap record
// (`CP`) of a pair of plain rules. Positions are visited in pre-order.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/lctrs/rule.hpp"
#include "data/lctrs/sort.hpp"
#include "data/lctrs/term.hpp"
#include "data/sexpr.hpp"

namespace varnu {

enum class Side : unsigned char { Left, Right };

// A value tagged with the side it comes from: Left for the inner rule, Right
// for the outer rule. Left orders before Right.
template <class T>
struct Tagged {
  Side side = Side::Left;
  T value{};

  friend bool operator==(const Tagged&, const Tagged&) = default;
  friend std::strong_ordering operator<=>(const Tagged& a, const Tagged& b) {
    if (auto c = a.side <=> b.side; c != 0) return c;
    return a.value <=> b.value;
  }
};

template <class T>
Tagged<T> leftTag(T v) {
  return Tagged<T>{Side::Left, std::move(v)};
}
template <class T>
Tagged<T> rightTag(T v) {
  return Tagged<T>{Side::Right, std::move(v)};
}

template <class T>
std::size_t hashValue(const Tagged<T>& t) {
  return hashCombine(hashValue(t.value), t.side == Side::Left ? 0x1ef7ULL : 0x219ULL);
}

// A tagged variable keeps its tag when it takes a concrete sort.
template <class T>
const Sort& varSort(const Tagged<T>& v) {
  return varSort(v.value);
}
template <class T>
Tagged<T> withSort(const Tagged<T>& v, Sort s) {
  return Tagged<T>{v.side, withSort(v.value, std::move(s))};
}

template <class T>
void appendSExpr(std::string& out, const Tagged<T>& t) {
  appendSExpr(out, t.value);
  out += t.side == Side::Left ? "_L" : "_R";
}

// The overlap record of the term facility.
template <class F, class V>
struct CP {
  using TV = Tagged<V>;
  Term<F, TV> left;
  Term<F, TV> top;
  Term<F, TV> right;
  Rule<F, V> leftRule;
  Position leftPos;
  Rule<F, V> rightRule;
  Subst<F, TV> subst;
};

template <class F, class V>
Term<F, Tagged<V>> tagTerm(Side side, const Term<F, V>& t) {
  return rename([side](const V& v) { return Tagged<V>{side, v}; }, t);
}

namespace detail {

// Unification by joining classes: a class whose representative is a variable
// takes the other side's representative, the inner side giving way first.
template <class F, class W>
class Unifier {
 public:
  using T = Term<F, W>;

  bool unify(const T& inner, const T& outer) {
    std::vector<std::pair<T, T>> work{{inner, outer}};
    while (!work.empty()) {
      auto [a, b] = std::move(work.back());
      work.pop_back();
      T ra = rep(a), rb = rep(b);
      if (ra.node() == rb.node()) continue;
      if (ra.isVar()) {
        if (rb.isVar() && ra.var() == rb.var()) continue;
        bound_.insert_or_assign(ra.var(), rb);
      } else if (rb.isVar()) {
        bound_.insert_or_assign(rb.var(), ra);
      } else {
        if (!(ra.root() == rb.root()) || ra.arity() != rb.arity()) return false;
        for (std::size_t i = ra.arity(); i-- > 0;) work.emplace_back(ra.arg(i), rb.arg(i));
      }
    }
    return true;
  }

  // The substitution of every bound variable, resolved; nothing on a cycle.
  std::optional<Subst<F, W>> solution() {
    Subst<F, W> out;
    for (const auto& [x, unused] : bound_) {
      (void)unused;
      auto t = resolveVar(x);
      if (!t) return std::nullopt;
      out.emplace(x, *t);
    }
    return out;
  }

 private:
  T rep(T t) const {
    while (t.isVar()) {
      auto it = bound_.find(t.var());
      if (it == bound_.end()) break;
      t = it->second;
    }
    return t;
  }

  std::optional<T> resolveVar(const W& x) {
    if (auto it = done_.find(x); it != done_.end()) return it->second;
    if (!active_.insert(x).second) return std::nullopt;  // x occurs in its own binding
    auto it = bound_.find(x);
    std::optional<T> r = it == bound_.end() ? std::optional<T>(T::Var(x)) : resolve(it->second);
    active_.erase(x);
    if (r) done_.emplace(x, *r);
    return r;
  }

  std::optional<T> resolve(const T& t) {
    if (t.isGround()) return t;
    if (t.isVar()) return resolveVar(t.var());
    std::vector<T> args;
    args.reserve(t.arity());
    for (const auto& a : t.args()) {
      auto r = resolve(a);
      if (!r) return std::nullopt;
      args.push_back(std::move(*r));
    }
    return T::Fun(t.root(), std::move(args));
  }

  std::map<W, T> bound_;
  std::map<W, T> done_;
  std::set<W> active_;
};

template <class F, class V>
void nonVariablePositions(const Term<F, V>& t, Position& cur, std::vector<Position>& out) {
  if (t.isVar()) return;
  out.push_back(cur);
  for (std::size_t i = 0; i < t.arity(); ++i) {
    cur.push_back(static_cast<int>(i));
    nonVariablePositions(t.arg(i), cur, out);
    cur.pop_back();
  }
}

}  // namespace detail

// Most general unifier of two terms, the first treated as the inner side.
template <class F, class W>
std::optional<Subst<F, W>> unify(const Term<F, W>& inner, const Term<F, W>& outer) {
  detail::Unifier<F, W> u;
  if (!u.unify(inner, outer)) return std::nullopt;
  return u.solution();
}

// Every overlap of the inner rule into the left-hand side of the outer rule,
// positions in pre-order, the root included. The sides come already tagged.
template <class F, class V>
std::vector<CP<F, V>> overlapsTagged(const Rule<F, Tagged<V>>& innerT, const Rule<F, Tagged<V>>& outerT,
                                     const Rule<F, V>& inner, const Rule<F, V>& outer) {
  using TV = Tagged<V>;
  const Term<F, TV>& l1 = innerT.lhs;
  const Term<F, TV>& l2 = outerT.lhs;
  std::vector<CP<F, V>> out;
  std::vector<Position> positions;
  Position cur;
  detail::nonVariablePositions(l2, cur, positions);
  for (auto& p : positions) {
    const Term<F, TV> s = *subtermAt(l2, p);
    // Cheap refusal before building a unifier.
    if (l1.isFun() && (!(l1.root() == s.root()) || l1.arity() != s.arity())) continue;
    auto sigma = unify(l1, s);
    if (!sigma) continue;
    Term<F, TV> replaced = *replaceAt(l2, p, innerT.rhs);
    out.push_back(CP<F, V>{applySubst(*sigma, replaced), applySubst(*sigma, l2), applySubst(*sigma, outerT.rhs),
                           inner, std::move(p), outer, std::move(*sigma)});
  }
  return out;
}

template <class F, class V>
std::vector<CP<F, V>> overlaps(const Rule<F, V>& inner, const Rule<F, V>& outer) {
  Rule<F, Tagged<V>> innerT{tagTerm(Side::Left, inner.lhs), tagTerm(Side::Left, inner.rhs)};
  Rule<F, Tagged<V>> outerT{tagTerm(Side::Right, outer.lhs), tagTerm(Side::Right, outer.rhs)};
  return overlapsTagged(innerT, outerT, inner, outer);
}

}  // namespace varnu
