#pragma once
// Constrained rules: a rewrite rule with its guard, a list of Boolean terms read
// as their conjunction (empty means true). Also constrained terms, the element
// of constrained rewrite sequences. Guards keep the order they were built in.
#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "data/lctrs/ids.hpp"
#include "data/lctrs/term.hpp"

namespace varnu {

template <class F, class V>
using Guard = std::vector<Term<F, V>>;

template <class F, class V>
struct ConstrainedRule {
  Rule<F, V> rule;
  Guard<F, V> guard;

  friend bool operator==(const ConstrainedRule&, const ConstrainedRule&) = default;
  friend std::strong_ordering operator<=>(const ConstrainedRule& a, const ConstrainedRule& b) {
    if (auto c = a.rule <=> b.rule; c != 0) return c;
    std::size_t n = std::min(a.guard.size(), b.guard.size());
    for (std::size_t i = 0; i < n; ++i)
      if (auto c = a.guard[i] <=> b.guard[i]; c != 0) return c;
    return a.guard.size() <=> b.guard.size();
  }
};

template <class F, class V>
struct ConstrainedTerm {
  Term<F, V> term;
  Guard<F, V> constraint;
  friend bool operator==(const ConstrainedTerm&, const ConstrainedTerm&) = default;
};

template <class F, class V>
ConstrainedRule<F, V> createRule(Term<F, V> l, Term<F, V> r, Guard<F, V> g) {
  return ConstrainedRule<F, V>{Rule<F, V>{std::move(l), std::move(r)}, std::move(g)};
}

template <class F, class V>
const Term<F, V>& lhs(const ConstrainedRule<F, V>& r) {
  return r.rule.lhs;
}
template <class F, class V>
const Term<F, V>& rhs(const ConstrainedRule<F, V>& r) {
  return r.rule.rhs;
}
template <class F, class V>
const Guard<F, V>& guard(const ConstrainedRule<F, V>& r) {
  return r.guard;
}

// Variable occurrences of lhs, rhs, then each guard term, duplicates kept.
template <class F, class V>
std::vector<V> vars(const Term<F, V>& l, const Term<F, V>& r, const Guard<F, V>& g) {
  std::vector<V> out;
  appendVars(l, out);
  appendVars(r, out);
  for (const auto& t : g) appendVars(t, out);
  return out;
}
template <class F, class V>
std::vector<V> vars(const ConstrainedRule<F, V>& r) {
  return vars(r.rule.lhs, r.rule.rhs, r.guard);
}

template <class F, class V>
std::vector<F> funs(const Term<F, V>& l, const Term<F, V>& r, const Guard<F, V>& g) {
  std::vector<F> out;
  appendFuns(l, out);
  appendFuns(r, out);
  for (const auto& t : g) appendFuns(t, out);
  return out;
}
template <class F, class V>
std::vector<F> funs(const ConstrainedRule<F, V>& r) {
  return funs(r.rule.lhs, r.rule.rhs, r.guard);
}

// Logical variables: those of the rhs not in the lhs, and all of the guard.
template <class F, class V>
std::set<V> lvar(const ConstrainedRule<F, V>& r) {
  std::vector<V> lv = vars(r.rule.lhs);
  std::set<V> left(lv.begin(), lv.end());
  std::set<V> out;
  for (auto& v : vars(r.rule.rhs))
    if (!left.count(v)) out.insert(v);
  for (const auto& t : r.guard)
    for (auto& v : vars(t)) out.insert(v);
  return out;
}

// Variables of the rhs that occur neither in the lhs nor in the guard.
template <class F, class V>
std::set<V> extraVars(const ConstrainedRule<F, V>& r) {
  std::vector<V> lv = vars(r.rule.lhs);
  std::set<V> known(lv.begin(), lv.end());
  for (const auto& t : r.guard)
    for (auto& v : vars(t)) known.insert(v);
  std::set<V> out;
  for (auto& v : vars(r.rule.rhs))
    if (!known.count(v)) out.insert(v);
  return out;
}

template <class F, class V>
bool isLeftLinear(const ConstrainedRule<F, V>& r) {
  return isLinear(r.rule.lhs);
}
template <class F, class V>
bool isLinear(const ConstrainedRule<F, V>& r) {
  return isLinear(r.rule.lhs) && isLinear(r.rule.rhs);
}

// Guards are variants pairwise, each pair matched on its own.
template <class F, class V>
bool guardVariants(const Guard<F, V>& g1, const Guard<F, V>& g2) {
  if (g1.size() != g2.size()) return false;
  for (std::size_t i = 0; i < g1.size(); ++i) {
    if (!isInstanceOf(g1[i], g2[i])) return false;
    if (!isInstanceOf(g2[i], g1[i])) return false;
  }
  return true;
}

// Syntactic variant test: rules are instances of each other, then the sorted
// guards are variants pair by pair.
template <class F, class V>
bool isVariantOf(const ConstrainedRule<F, V>& r1, const ConstrainedRule<F, V>& r2) {
  if (!isInstanceOf(r1.rule, r2.rule)) return false;
  if (!isInstanceOf(r2.rule, r1.rule)) return false;
  Guard<F, V> a = r1.guard;
  Guard<F, V> b = r2.guard;
  std::stable_sort(a.begin(), a.end());
  std::stable_sort(b.begin(), b.end());
  return guardVariants(a, b);
}

template <class F, class V, class Fn>
auto rename(const Fn& g, const ConstrainedRule<F, V>& r) {
  using W = std::invoke_result_t<const Fn&, const V&>;
  Guard<F, W> ng;
  ng.reserve(r.guard.size());
  for (const auto& t : r.guard) ng.push_back(rename(g, t));
  return ConstrainedRule<F, W>{rename(g, r.rule), std::move(ng)};
}

// Left-nested conjunction of `rest`, starting from the accumulator.
template <class FN, class V>
Term<FIdT<FN>, V> conjGuard1(const std::vector<Term<FIdT<FN>, V>>& rest, Term<FIdT<FN>, V> acc) {
  for (const auto& g : rest) acc = conj(std::move(acc), g);
  return acc;
}

template <class FN, class V>
Term<FIdT<FN>, V> conjGuard(const Guard<FIdT<FN>, V>& g) {
  if (g.empty()) return top<FN, V>();
  Term<FIdT<FN>, V> acc = g[0];
  for (std::size_t i = 1; i < g.size(); ++i) acc = conj(std::move(acc), g[i]);
  return acc;
}

// True when every element is the built-in `top`; otherwise no answer.
template <class FN, class V>
std::optional<bool> isGuardTrue(const Guard<FIdT<FN>, V>& g) {
  for (const auto& t : g)
    if (!(t == top<FN, V>())) return std::nullopt;
  return true;
}

}  // namespace varnu
