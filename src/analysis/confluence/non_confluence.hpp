#pragma once
// Non-confluence by two distinct normal forms: for some critical pair, a
// normal form reached from its left side and one reached from its right side
// differ under an instance that satisfies both their constraints.
//
// A NO must come with a real counterexample, so every test here errs on the
// side of "don't know":
// - a term is a normal form only when no rule step (rule variables renamed
//   apart from the term's, variables of the right-hand side or guard that the
//   match leaves open chosen freely) and no calculation step can apply under
//   any instance satisfying its constraint; an undecided query means not;
// - a candidate pair is a witness only when every variable of each term is
//   pinned by its constraint and the two are provably different: a clash of
//   two different user symbols or values, or a satisfiable conjunction of
//   both constraints with the negated equations of their differences.
#include <optional>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include "analysis/confluence/checking_confluence.hpp"
#include "analysis/confluence/confluence.hpp"
#include "analysis/confluence/find_trivial.hpp"
#include "data/lctrs/lctrs.hpp"
#include "rewriting/critical_pair.hpp"
#include "rewriting/environment.hpp"
#include "rewriting/sequences.hpp"
#include "rewriting/smt_query.hpp"
#include "rewriting/triviality.hpp"
#include "utils/search.hpp"

namespace varnu {

namespace detail {

// Rule variables renamed apart from every variable a term of the search can
// hold: input variables have indices from 0 and fresh variables no name, so
// negative indices are free.
template <class VN>
VIdT<Tagged<VN>> apartVar(const VIdT<Tagged<VN>>& v) {
  if (v.isFresh()) return VIdT<Tagged<VN>>::vId(Tagged<VN>{Side::Left, VN{"?fresh", -1 - 2 * v.number()}}, v.sort());
  const Tagged<VN>& n = v.name();
  return VIdT<Tagged<VN>>::vId(Tagged<VN>{n.side, VN{n.value.first, -2 - 2 * n.value.second}}, v.sort());
}

// The left-hand side with every repeated variable occurrence made a new
// variable: it matches wherever the rule could match once its repeated
// variables' places are equal.
template <class F, class V, class Fresh>
Term<F, V> linearized(const Term<F, V>& t, std::set<V>& seen, const Fresh& fresh) {
  if (t.isVar()) {
    if (seen.insert(t.var()).second) return t;
    return Term<F, V>::Var(fresh());
  }
  std::vector<Term<F, V>> args;
  args.reserve(t.arity());
  for (const auto& a : t.args()) args.push_back(linearized(a, seen, fresh));
  return Term<F, V>::Fun(t.root(), std::move(args));
}

// Some argument-free theory application whose arguments are all variables
// or values: a calculation step applies under every instance.
template <class FN, class VN>
bool hasCalculationRedex(const LCTRS<FIdT<FN>, VIdT<VN>>& sys, const Term<FIdT<FN>, VIdT<VN>>& t) {
  std::vector<const Term<FIdT<FN>, VIdT<VN>>*> stack{&t};
  while (!stack.empty()) {
    const auto* s = stack.back();
    stack.pop_back();
    if (s->isVar()) continue;
    if (s->arity() > 0 && sys.logicFuns.count(s->root())) {
      bool allValues = true;
      for (const auto& a : s->args())
        if (!(a.isVar() || (a.arity() == 0 && sys.valueCheck(a.root())))) allValues = false;
      if (allValues) return true;
    }
    for (const auto& a : s->args()) stack.push_back(&a);
  }
  return false;
}

}  // namespace detail

// True when no rule step and no calculation step applies to the term under
// any instance that satisfies its constraint. Every query of every rule and
// redex is sent; an undecided one makes the term not a normal form.
template <class FN, class VN>
bool isNormalForm(Analysis& a, const LCTRS<FIdT<FN>, VIdT<Tagged<VN>>>& sys,
                  const CTerm<FIdT<FN>, VIdT<Tagged<VN>>>& x) {
  using F = FIdT<FN>;
  using W = VIdT<Tagged<VN>>;
  using T = Term<F, W>;
  ConstraintView<F, W> c(a, x.constraint);
  bool normal = true;
  for (const auto& original : sys.rules) {
    auto rule = rename([](const W& v) { return detail::apartVar(v); }, original);
    std::set<W> lv = lvar(rule);
    std::vector<W> lhsVars = vars(rule.rule.lhs);
    std::set<W> bound(lhsVars.begin(), lhsVars.end());
    // Repeated variables are matched one place at a time; a redex whose places
    // differ might still be one once instantiated, so it counts as a step.
    int64_t extra = 0;
    std::set<W> seen;
    T pattern = detail::linearized(rule.rule.lhs, seen, [&] {
      return W::vId(Tagged<VN>{Side::Right, VN{"?rep", -1 - extra++}}, boolSort());
    });
    bool linear = extra == 0;
    Rule<F, W> probe{pattern, rule.rule.rhs};
    forEachRedex(probe, x.term, [&](const Position&, const T& redex, const Subst<F, W>&) {
      Subst<F, W> sigma;
      if (!linear && !matchInto(rule.rule.lhs, redex, sigma)) {
        normal = false;
        return;
      }
      if (linear) matchInto(rule.rule.lhs, redex, sigma);
      // A guard variable bound to anything but a variable or a value cannot
      // be instantiated by a value: the rule does not apply here.
      for (const auto& v : lv) {
        auto it = sigma.find(v);
        if (it == sigma.end()) continue;
        const T& u = it->second;
        if (!(u.isVar() || (u.arity() == 0 && sys.valueCheck(u.root())))) return;
      }
      T query = conj(applySubst(sigma, conjGuard(rule.guard)), c.conjunction());
      std::optional<bool> sat = satGuard(a, Guard<F, W>{std::move(query)});
      if (!sat || *sat) normal = false;
    });
  }
  if (detail::hasCalculationRedex(sys, x.term)) normal = false;
  return normal;
}

namespace detail {

// Every variable of the term occurs in its constraint, so an instance of the
// constraint pins the whole term to a ground term.
template <class F, class V>
bool pinnedByConstraint(const CTerm<F, V>& x) {
  if (x.term.isGround()) return true;
  std::set<V> cv = x.constraint.variables();
  bool pinned = true;
  forEachVarNode(x.term, [&](const Term<F, V>& v) { pinned = pinned && cv.count(v.var()); });
  return pinned;
}

enum class Distinct : unsigned char { Always, IfDifferencesDiffer, Never, Unknown };

// Compares two pinned terms as their instances would compare: a clash of two
// different user symbols or values makes them different under every instance;
// differences between variables and values are left to the solver.
template <class FN, class VN>
Distinct compareInstances(const LCTRS<FIdT<FN>, VIdT<VN>>& sys, const Term<FIdT<FN>, VIdT<VN>>& u,
                          const Term<FIdT<FN>, VIdT<VN>>& v,
                          std::vector<std::pair<Term<FIdT<FN>, VIdT<VN>>, Term<FIdT<FN>, VIdT<VN>>>>& diffs) {
  using T = Term<FIdT<FN>, VIdT<VN>>;
  auto userOrValue = [&](const T& t) {
    return t.root().isFId() && (t.root().type() == FSymbolType::Standard || (t.arity() == 0 && sys.valueCheck(t.root())));
  };
  auto isValue = [&](const T& t) { return t.isFun() && t.arity() == 0 && sys.valueCheck(t.root()); };
  bool unknown = false;
  std::vector<std::pair<const T*, const T*>> stack{{&u, &v}};
  while (!stack.empty()) {
    auto [p, q] = stack.back();
    stack.pop_back();
    if (*p == *q) continue;
    if (p->isFun() && q->isFun()) {
      if (p->root() == q->root() && p->arity() == q->arity()) {
        for (std::size_t i = p->arity(); i-- > 0;) stack.emplace_back(&p->arg(i), &q->arg(i));
        continue;
      }
      if (userOrValue(*p) && userOrValue(*q)) return Distinct::Always;
      unknown = true;
      continue;
    }
    // A variable stands for a value: a user symbol is never one.
    const T& other = p->isVar() ? *q : *p;
    if (other.isFun() && other.root().isFId() && other.root().type() == FSymbolType::Standard) return Distinct::Always;
    if (other.isVar() || isValue(other)) {
      diffs.emplace_back(*p, *q);
      continue;
    }
    unknown = true;
  }
  if (unknown) return Distinct::Unknown;
  return diffs.empty() ? Distinct::Never : Distinct::IfDifferencesDiffer;
}

// (u, v) is a witness: both pinned, and some instance of both constraints
// makes them different.
template <class FN, class VN>
bool provablyDifferent(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys, const CTerm<FIdT<FN>, VIdT<VN>>& u,
                       const CTerm<FIdT<FN>, VIdT<VN>>& v) {
  using T = Term<FIdT<FN>, VIdT<VN>>;
  if (!pinnedByConstraint(u) || !pinnedByConstraint(v)) return false;
  std::vector<std::pair<T, T>> diffs;
  Distinct d = compareInstances(sys, u.term, v.term, diffs);
  if (d == Distinct::Never || d == Distinct::Unknown) return false;
  T joint = conj(conjGuard(u.constraint.flatten(a)), conjGuard(v.constraint.flatten(a)));
  if (d == Distinct::IfDifferencesDiffer) joint = conj(std::move(joint), neg(differenceEquations(diffs)));
  std::optional<bool> sat = satGuard(a, Guard<FIdT<FN>, VIdT<VN>>{std::move(joint)});
  return sat.value_or(false);
}

}  // namespace detail

// Two normal forms, one from each side of the pair, that differ.
template <class FN, class VN>
std::optional<std::pair<CTerm<FIdT<FN>, VIdT<Tagged<VN>>>, CTerm<FIdT<FN>, VIdT<Tagged<VN>>>>> isNormalFormCP(
    Analysis& a, const LCTRS<FIdT<FN>, VIdT<Tagged<VN>>>& tagged, const CriticalPair<FIdT<FN>, VIdT<VN>>& p) {
  using CT = CTerm<FIdT<FN>, VIdT<Tagged<VN>>>;
  ChargeScope scope(a);
  ConvertedPair<FN, VN> cp = convertPair(p);
  Constraint<FIdT<FN>, VIdT<Tagged<VN>>> c(cp.constraint);
  std::vector<CT> lefts = rewriteN(a, 5, std::nullopt, tagged, cp.left, c);
  std::vector<CT> rights = rewriteN(a, 5, std::nullopt, tagged, cp.right, c);
  std::vector<CT> leftNFs, rightNFs;
  for (const auto& t : lefts)
    if (isNormalForm(a, tagged, t)) leftNFs.push_back(t);
  for (const auto& t : rights)
    if (isNormalForm(a, tagged, t)) rightNFs.push_back(t);
  using Candidate = std::pair<CT, CT>;
  // Left-major; each candidate's test is made only when the search gets there.
  const std::size_t width = rightNFs.size();
  auto tests = std::views::iota(std::size_t{0}, leftNFs.size() * width) | std::views::transform([&](std::size_t k) {
                 return [&, k]() -> std::optional<Candidate> {
                   const CT& u = leftNFs[k / width];
                   const CT& v = rightNFs[k % width];
                   if (detail::provablyDifferent(a, tagged, u, v)) return Candidate{u, v};
                   return std::nullopt;
                 };
               });
  auto hit = findMs([](const std::optional<Candidate>& r) { return r.has_value(); }, tests);
  if (!hit) return std::nullopt;
  return *hit;
}

template <class FN, class VN>
CRResult checkNonConfluent(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  auto pairs = computeCPs(a, sys);
  std::vector<const CriticalPair<FIdT<FN>, VIdT<VN>>*> kept;
  for (const auto& p : pairs)
    if (!isTrivialCP(a, sys, p)) kept.push_back(&p);
  if (kept.empty()) return CRResult::maybeConfluent();
  auto tagged = leftTaggedSystem(sys);
  // Every kept pair is searched before the first witness is taken.
  std::vector<std::optional<std::pair<CTerm<FIdT<FN>, VIdT<Tagged<VN>>>, CTerm<FIdT<FN>, VIdT<Tagged<VN>>>>>> outcomes;
  for (const auto* p : kept) outcomes.push_back(isNormalFormCP(a, tagged, *p));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!outcomes[i]) continue;
    std::string proof;
    appendSExpr(proof, *kept[i]);
    proof += "\nwhich consists of two normal forms ";
    appendSExpr(proof, outcomes[i]->first.toConstrainedTerm());
    proof += " and ";
    appendSExpr(proof, outcomes[i]->second.toConstrainedTerm());
    return CRResult::nonConfluent(NCRMethod::TwoDifferentNFs, std::move(proof));
  }
  return CRResult::maybeConfluent();
}

// The non-confluence method list: one method, values moved into guards first.
template <class FN, class VN>
std::vector<Method> nonCrMethods(const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  return {asMethod(sys, [](Analysis& a, const auto& s) { return checkNonConfluent(a, s); })};
}

// True for NonConfluent only; fatal for a SevError.
inline bool isNonCR(const MethodOutcome& outcome) {
  if (const auto* e = std::get_if<Error>(&outcome)) {
    if (e->kind == Error::SevError) severeAnalysisError(*e);
    return false;
  }
  return std::get<CRResult>(outcome).kind == CRResult::NonConfluent;
}

// The non-confluence test on a solver of its own, which is left running.
template <class FN, class VN>
CRResult isNotConfluent(ExtSolver kind, int64_t timeoutSeconds, int64_t counter, bool debug,
                        const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  return runWithOwnSolvers(kind, timeoutSeconds, nonCrMethods(sys), counter, debug, sys.logic, isNonCR);
}

}  // namespace varnu
