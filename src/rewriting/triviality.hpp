#pragma once
// Are two terms equal under a constraint? They must have the same shape except
// where a variable of the constraint meets another such variable or a value;
// the solver is then asked once whether the constraint implies the equations
// of those differing subterms. Also the same test on constrained equations and
// on critical pairs, and the substitution test `resp`.
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "data/lctrs/lctrs.hpp"
#include "rewriting/constrained_term.hpp"
#include "rewriting/critical_pair.hpp"
#include "rewriting/environment.hpp"
#include "rewriting/smt_query.hpp"

namespace varnu {

// A rule of the system or a rule of the theory; part of the interface only.
template <class F, class V>
struct RuleT {
  enum Kind : unsigned char { Std, Log } kind;
  ConstrainedRule<F, V> rule;
};

// The differing subterms of s and t, left to right, or nothing when they
// differ where they may not. Stops at the first refused difference.
template <class F, class V, class VarTest, class ValueTest>
std::optional<std::vector<std::pair<Term<F, V>, Term<F, V>>>> termDifferences(const Term<F, V>& s,
                                                                             const Term<F, V>& t,
                                                                             const VarTest& varTest,
                                                                             const ValueTest& valueTest) {
  using T = Term<F, V>;
  std::vector<std::pair<T, T>> out;
  std::vector<std::pair<const T*, const T*>> stack{{&s, &t}};
  while (!stack.empty()) {
    auto [a, b] = stack.back();
    stack.pop_back();
    if (*a == *b) continue;
    if (a->isFun() && b->isFun()) {
      if (!(a->root() == b->root())) return std::nullopt;
      std::size_t n = std::min(a->arity(), b->arity());
      for (std::size_t i = n; i-- > 0;) stack.emplace_back(&a->arg(i), &b->arg(i));
      continue;
    }
    bool allowed;
    if (a->isFun()) {
      allowed = varTest(b->var()) && valueTest(a->root());
    } else if (b->isFun()) {
      allowed = varTest(a->var()) && valueTest(b->root());
    } else {
      allowed = varTest(a->var()) && varTest(b->var());
    }
    if (!allowed) return std::nullopt;
    out.emplace_back(*a, *b);
  }
  return out;
}

// The equations of the differences (a = b for each, a first), joined by a
// left-nested conjunction; a single one stands alone. Needs a difference.
template <class FN, class VN>
Term<FIdT<FN>, VIdT<VN>> differenceEquations(
    const std::vector<std::pair<Term<FIdT<FN>, VIdT<VN>>, Term<FIdT<FN>, VIdT<VN>>>>& diffs) {
  using T = Term<FIdT<FN>, VIdT<VN>>;
  std::optional<T> equations;
  for (const auto& [x, y] : diffs) {
    T e = eq(SortSignature{{getRootSort(x), getRootSort(y)}, boolSort()}, x, y);
    equations = equations ? conj(std::move(*equations), std::move(e)) : std::move(e);
  }
  return std::move(*equations);
}

// The one query of the test: does c imply the equations of the differences?
template <class FN, class VN>
bool differencesImplied(Analysis& a,
                        const std::vector<std::pair<Term<FIdT<FN>, VIdT<VN>>, Term<FIdT<FN>, VIdT<VN>>>>& diffs,
                        const Guard<FIdT<FN>, VIdT<VN>>& c) {
  Guard<FIdT<FN>, VIdT<VN>> implication{imp(conjGuard(c), differenceEquations(diffs))};
  return smtResultCheck(validGuard(a, implication));
}

// s and t are equal under the constraint c. At most one solver query: none
// when they are equal or differ where they may not.
template <class FN, class VN, class VarTest, class ValueTest>
bool equivalentUnderConstraint(Analysis& a, const Term<FIdT<FN>, VIdT<VN>>& s, const Term<FIdT<FN>, VIdT<VN>>& t,
                               const Guard<FIdT<FN>, VIdT<VN>>& c, const VarTest& varTest,
                               const ValueTest& valueTest) {
  auto diffs = termDifferences(s, t, varTest, valueTest);
  if (!diffs) return false;
  if (diffs->empty()) return true;
  return differencesImplied(a, *diffs, c);
}

// The occurrence test of a constraint: is the variable one of its variables?
// The set is read only when a difference needs it.
template <class F, class V>
class OccursIn {
 public:
  explicit OccursIn(const Constraint<F, V>& c) : c_(c) {}
  bool operator()(const V& v) const {
    if (!vars_) vars_ = c_.variables();
    return vars_->count(v) != 0;
  }

 private:
  const Constraint<F, V>& c_;
  mutable std::optional<std::set<V>> vars_;
};

// Is the constrained term an equation s ≈ t whose sides are equal under its
// constraint?
template <class FN, class VN>
bool trivialConstrainedEq(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                          const CTerm<FIdT<FN>, VIdT<VN>>& x) {
  // Searches call this for long runs of candidates that need no query: a
  // chance to notice a cancellation.
  a.charge(0);
  const auto& t = x.term;
  if (t.isVar() || t.root().kind() != FIdKind::ConsEq || t.arity() != 2) return false;
  OccursIn<FIdT<FN>, VIdT<VN>> occurs(x.constraint);
  auto diffs = termDifferences(t.arg(0), t.arg(1), occurs, sys.valueCheck);
  if (!diffs) return false;
  if (diffs->empty()) return true;
  // Differences are allowed: ask the solver, with the whole constraint.
  return differencesImplied(a, *diffs, x.constraint.flatten(a));
}

template <class FN, class VN>
bool trivialConstrainedEq(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                          const ConstrainedTerm<FIdT<FN>, VIdT<VN>>& x) {
  return trivialConstrainedEq(a, sys, CTerm<FIdT<FN>, VIdT<VN>>{x.term, Constraint<FIdT<FN>, VIdT<VN>>(x.constraint)});
}

// A critical pair with its side tags moved into its variables.
template <class FN, class VN>
struct ConvertedPair {
  Term<FIdT<FN>, VIdT<Tagged<VN>>> left;
  Term<FIdT<FN>, VIdT<Tagged<VN>>> right;
  Guard<FIdT<FN>, VIdT<Tagged<VN>>> constraint;
};

template <class FN, class VN>
ConvertedPair<FN, VN> convertPair(const CriticalPair<FIdT<FN>, VIdT<VN>>& p) {
  ConvertedPair<FN, VN> out{pushEitherInside<FN, VN>(p.critP.left), pushEitherInside<FN, VN>(p.critP.right), {}};
  out.constraint.reserve(p.constraint.size());
  for (const auto& g : p.constraint) out.constraint.push_back(pushEitherInside<FN, VN>(g));
  return out;
}

// The two sides of the pair are equal under its constraint.
template <class FN, class VN>
bool isTrivialCP(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys, const CriticalPair<FIdT<FN>, VIdT<VN>>& p) {
  using F = FIdT<FN>;
  using W = VIdT<Tagged<VN>>;
  ConvertedPair<FN, VN> cp = convertPair(p);
  Constraint<F, W> c(cp.constraint);
  OccursIn<F, W> occurs(c);
  return equivalentUnderConstraint(a, cp.left, cp.right, cp.constraint, occurs, sys.valueCheck);
}

// Every variable of the set, in ascending order, is mapped to a constant. The
// symbol test is applied but does not decide the answer.
template <class F, class V, class SymbolTest>
bool resp(const Subst<F, V>& sigma, const SymbolTest& test, const std::set<V>& vs) {
  for (const auto& x : vs) {
    auto it = sigma.find(x);
    if (it == sigma.end()) return false;
    const auto& t = it->second;
    if (t.isVar() || t.arity() != 0) return false;
    (void)test(t.root());
  }
  return true;
}

}  // namespace varnu
