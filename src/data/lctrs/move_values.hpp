#pragma once
// Moves the values of left-hand sides into guards: each value constant in a
// left-hand side becomes a fresh variable of the value's sort, and the guard
// gains the equation between that variable and the value. Fresh numbers come
// from the analysis computation's counter (`ctx.freshI()`).
#include <vector>

#include "data/lctrs/lctrs.hpp"
#include "utils/fatal.hpp"

namespace varnu {

namespace detail {
template <class Ctx, class FN, class VN>
Term<FIdT<FN>, VIdT<VN>> valuesToVars(Ctx& ctx, const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                                      const Term<FIdT<FN>, VIdT<VN>>& t,
                                      std::vector<Term<FIdT<FN>, VIdT<VN>>>& equations) {
  using T = Term<FIdT<FN>, VIdT<VN>>;
  if (t.isVar()) return t;
  if (t.arity() == 0) {
    if (!sys.valueCheck(t.root())) return t;
    std::optional<Sort> s = sys.valueSort(t.root());
    if (!s) fatal("Sort for function symbol in value transformation not found.");
    T x = T::Var(VIdT<VN>::fresh(ctx.freshI(), *s));
    equations.push_back(eq(SortSignature{{*s, *s}, boolSort()}, x, t));
    return x;
  }
  std::vector<T> args;
  args.reserve(t.arity());
  bool changed = false;
  for (const auto& a : t.args()) {
    args.push_back(valuesToVars(ctx, sys, a, equations));
    changed = changed || args.back().node() != a.node();
  }
  return changed ? T::Fun(t.root(), std::move(args)) : t;
}
}  // namespace detail

template <class Ctx, class FN, class VN>
LCTRS<FIdT<FN>, VIdT<VN>> moveValuesToGuard(Ctx& ctx, const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  using T = Term<FIdT<FN>, VIdT<VN>>;
  std::vector<ConstrainedRule<FIdT<FN>, VIdT<VN>>> rules;
  rules.reserve(sys.rules.size());
  for (const auto& r : sys.rules) {
    std::vector<T> equations;
    T l = detail::valuesToVars(ctx, sys, r.rule.lhs, equations);
    Guard<FIdT<FN>, VIdT<VN>> g = r.guard;
    g.insert(g.end(), equations.begin(), equations.end());
    rules.push_back(createRule(std::move(l), r.rule.rhs, std::move(g)));
  }
  return updateRules(sys, std::move(rules));
}

}  // namespace varnu
