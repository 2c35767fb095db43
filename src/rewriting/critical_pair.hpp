#pragma once
// Critical pairs of a constrained rewrite system: the record with its text,
// calculation rules of theory symbols, the pairs between rules, and the pairs
// between calculation rules and rules. Every candidate whose logical variables
// stay harmless under the unifier costs one satisfiability query.
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/lctrs/lctrs.hpp"
#include "data/sexpr.hpp"
#include "rewriting/environment.hpp"
#include "rewriting/overlap.hpp"
#include "rewriting/smt_query.hpp"

namespace varnu {

template <class F, class V>
struct CriticalPair {
  using TV = Tagged<V>;
  ConstrainedRule<F, TV> innerRule;
  ConstrainedRule<F, TV> outerRule;
  CP<F, V> critP;
  Guard<F, TV> constraint;
};

template <class F, class V>
CriticalPair<F, V> critp(ConstrainedRule<F, Tagged<V>> inner, ConstrainedRule<F, Tagged<V>> outer, CP<F, V> cp,
                         Guard<F, Tagged<V>> constraint) {
  return CriticalPair<F, V>{std::move(inner), std::move(outer), std::move(cp), std::move(constraint)};
}
template <class F, class V>
const Guard<F, Tagged<V>>& cpGuard(const CriticalPair<F, V>& p) {
  return p.constraint;
}
template <class F, class V>
const Term<F, Tagged<V>>& left(const CriticalPair<F, V>& p) {
  return p.critP.left;
}
template <class F, class V>
const Term<F, Tagged<V>>& right(const CriticalPair<F, V>& p) {
  return p.critP.right;
}
template <class F, class V>
bool isOverlay(const CriticalPair<F, V>& p) {
  return p.critP.leftPos.empty();
}

template <class F, class V>
void appendSExpr(std::string& out, const CriticalPair<F, V>& p) {
  out += "CriticalPair\n  Left rule: ";
  appendSExpr(out, p.innerRule);
  out += "\n  Right rule: ";
  appendSExpr(out, p.outerRule);
  out += "\n  Critical pair: ";
  appendSExpr(out, p.critP.left);
  out += " \u2248 ";
  appendSExpr(out, p.critP.right);
  if (!p.constraint.empty()) {
    out += " [";
    appendGuardSExpr(out, p.constraint);
    out += ']';
  }
}

// The tag moves into a named variable's name; a fresh variable loses it.
template <class VN>
VIdT<Tagged<VN>> pushEitherInside(const Tagged<VIdT<VN>>& x) {
  const VIdT<VN>& v = x.value;
  if (v.isFresh()) return VIdT<Tagged<VN>>::fresh(v.number(), v.sort());
  return VIdT<Tagged<VN>>::vId(Tagged<VN>{x.side, v.name()}, v.sort());
}

template <class FN, class VN>
Term<FIdT<FN>, VIdT<Tagged<VN>>> pushEitherInside(const Term<FIdT<FN>, Tagged<VIdT<VN>>>& t) {
  return rename([](const Tagged<VIdT<VN>>& x) { return pushEitherInside(x); }, t);
}

// Every variable of s is mapped by sigma to a variable or a value.
template <class F, class W, class IsValue>
bool respVars(const Subst<F, W>& sigma, const IsValue& isValue, const std::set<W>& s) {
  for (const auto& x : s) {
    auto it = sigma.find(x);
    if (it == sigma.end()) continue;
    const auto& t = it->second;
    if (t.isVar()) continue;
    if (t.arity() != 0 || !isValue(t.root())) return false;
  }
  return true;
}

template <class F, class V>
ConstrainedRule<F, Tagged<V>> tagRule(Side side, const ConstrainedRule<F, V>& r) {
  return rename([side](const V& v) { return Tagged<V>{side, v}; }, r);
}

// One calculation rule per theory symbol with arguments, in key order:
// f(x1, ..., xn) -> y [(= y (f x1 ... xn))], all variables fresh.
template <class FN, class VN>
std::vector<ConstrainedRule<FIdT<FN>, VIdT<VN>>> createCalcs(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  using T = Term<FIdT<FN>, VIdT<VN>>;
  std::vector<ConstrainedRule<FIdT<FN>, VIdT<VN>>> out;
  for (const auto& [f, entry] : sys.logicFuns) {
    const SortSignature& sig = entry.first;
    if (sig.args.empty()) continue;
    std::vector<T> xs;
    xs.reserve(sig.args.size());
    for (const auto& s : sig.args) xs.push_back(T::Var(VIdT<VN>::fresh(a.freshI(), s)));
    T lhs = T::Fun(f, std::move(xs));
    T y = T::Var(VIdT<VN>::fresh(a.freshI(), sig.result));
    SortSignature eqSig{{sig.result, getRootSort(lhs)}, boolSort()};
    out.push_back(createRule(lhs, y, {eq(eqSig, y, lhs)}));
  }
  return out;
}

namespace detail {

template <class F, class V>
bool rhsVarsInLhs(const ConstrainedRule<F, V>& r) {
  std::vector<V> lv = vars(r.rule.lhs);
  std::set<V> left(lv.begin(), lv.end());
  for (const auto& v : vars(r.rule.rhs))
    if (!left.count(v)) return false;
  return true;
}

// Candidates of one inner rule into one outer rule, before the solver.
template <class F, class V>
void candidates(const ConstrainedRule<F, V>& inner, const ConstrainedRule<F, Tagged<V>>& innerT,
                const std::set<Tagged<V>>& innerLvar, const ConstrainedRule<F, V>& outer,
                const ConstrainedRule<F, Tagged<V>>& outerT, const std::set<Tagged<V>>& outerLvar,
                const std::function<bool(const F&)>& valueCheck, std::vector<CriticalPair<F, V>>& out) {
  for (auto& ov : overlapsTagged(innerT.rule, outerT.rule, inner.rule, outer.rule)) {
    if (!respVars(ov.subst, valueCheck, innerLvar) || !respVars(ov.subst, valueCheck, outerLvar)) continue;
    Guard<F, Tagged<V>> constraint;
    constraint.reserve(innerT.guard.size() + outerT.guard.size());
    for (const auto& g : innerT.guard) constraint.push_back(applySubst(ov.subst, g));
    for (const auto& g : outerT.guard) constraint.push_back(applySubst(ov.subst, g));
    out.push_back(critp(innerT, outerT, std::move(ov), std::move(constraint)));
  }
}

// A calculation pair of a symbol with sort parameters (ite, =): the
// calculation rule's variables take the sorts they stand for at the
// overlapped occurrence, so that the solver is never asked about a sort
// parameter. Fresh numbers stay as they are.
template <class F, class V>
void specializeCalcPair(CriticalPair<F, V>& p) {
  auto occurrence = subtermAt(p.critP.top, p.critP.leftPos);
  if (!occurrence) return;
  SortBinding b = sortBinding(*occurrence);
  if (b.empty()) return;
  auto guard = [&](Guard<F, Tagged<V>>& g) {
    for (auto& t : g) t = specializeSorts(t, b);
  };
  p.innerRule.rule = {specializeSorts(p.innerRule.rule.lhs, b), specializeSorts(p.innerRule.rule.rhs, b)};
  guard(p.innerRule.guard);
  p.critP.left = specializeSorts(p.critP.left, b);
  p.critP.top = specializeSorts(p.critP.top, b);
  p.critP.right = specializeSorts(p.critP.right, b);
  p.critP.leftRule = {specializeSorts(p.critP.leftRule.lhs, b), specializeSorts(p.critP.leftRule.rhs, b)};
  Subst<F, Tagged<V>> subst;
  for (const auto& [x, t] : p.critP.subst) {
    const Sort& s = varSort(x);
    subst.emplace(isPolySort(s) ? withSort(x, specializeSort(s, b)) : x, specializeSorts(t, b));
  }
  p.critP.subst = std::move(subst);
  guard(p.constraint);
}

}  // namespace detail

namespace detail {

// The constraint of a pair as the solver sees it.
template <class FN, class VN>
Guard<FIdT<FN>, VIdT<Tagged<VN>>> solverConstraint(const CriticalPair<FIdT<FN>, VIdT<VN>>& p) {
  Guard<FIdT<FN>, VIdT<Tagged<VN>>> converted;
  converted.reserve(p.constraint.size());
  for (const auto& g : p.constraint) converted.push_back(pushEitherInside<FN, VN>(g));
  return converted;
}

// What decides a pair besides the solver's answer.
template <class FN, class VN>
bool keepPair(const LCTRS<FIdT<FN>, VIdT<VN>>& sys, const CriticalPair<FIdT<FN>, VIdT<VN>>& p, bool sat) {
  if (!respVars(p.critP.subst, sys.valueCheck, lvar(p.innerRule)) ||
      !respVars(p.critP.subst, sys.valueCheck, lvar(p.outerRule)))
    return false;
  if (!sat) return false;
  bool trivialRootSelfOverlap =
      p.critP.leftPos.empty() && isVariantOf(p.innerRule, p.outerRule) && rhsVarsInLhs(p.innerRule);
  return !trivialRootSelfOverlap;
}

// Decides candidate pairs in order. The satisfiability queries of the pairs
// do not depend on one another's answers, so where the solver allows it a window of them
// is written ahead: the solver works on one while the next is prepared. The
// answers are still taken in order, and the first "unknown" ends the search
// as it would one query at a time.
template <class FN, class VN>
class PairFilter {
 public:
  PairFilter(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys, std::vector<CriticalPair<FIdT<FN>, VIdT<VN>>>& out)
      : a_(a), sys_(sys), out_(out), ahead_(a.reference().solver && a.reference().solver->writesAhead()) {}
  PairFilter(const PairFilter&) = delete;
  PairFilter& operator=(const PairFilter&) = delete;

  void add(CriticalPair<FIdT<FN>, VIdT<VN>> p) {
    if (!ahead_) {
      bool sat = smtResultCheck(satGuard(a_, solverConstraint(p)));
      if (keepPair(sys_, p, sat)) out_.push_back(std::move(p));
      return;
    }
    text_.clear();
    appendGuardQuery(text_, solverConstraint(p));
    tickets_.push_back(a_.getSolver().sendQuery(text_));
    waiting_.push_back(std::move(p));
    if (waiting_.size() >= kWindow) settleOne();
  }

  void finish() {
    while (!waiting_.empty()) settleOne();
  }

 private:
  static constexpr std::size_t kWindow = 32;

  void settleOne() {
    Result r = a_.getSolver().resultOf(tickets_.front());
    tickets_.pop_front();
    CriticalPair<FIdT<FN>, VIdT<VN>> p = std::move(waiting_.front());
    waiting_.pop_front();
    // The queries sent after this one are abandoned when the computation ends.
    if (r == Result::Unknown) mError(kUndecidedGuard);
    if (keepPair(sys_, p, r == Result::Sat)) out_.push_back(std::move(p));
  }

  Analysis& a_;
  const LCTRS<FIdT<FN>, VIdT<VN>>& sys_;
  std::vector<CriticalPair<FIdT<FN>, VIdT<VN>>>& out_;
  const bool ahead_;
  std::deque<CriticalPair<FIdT<FN>, VIdT<VN>>> waiting_;
  std::deque<uint64_t> tickets_;
  std::string text_;
};

}  // namespace detail

// Keep the pair? Asks the solver about its constraint first, always.
template <class FN, class VN>
bool criticalPairProperties(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                            const CriticalPair<FIdT<FN>, VIdT<VN>>& p) {
  bool sat = smtResultCheck(satGuard(a, detail::solverConstraint(p)));
  return detail::keepPair(sys, p, sat);
}

template <class FN, class VN>
std::vector<CriticalPair<FIdT<FN>, VIdT<VN>>> computeRuleCPs(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  using F = FIdT<FN>;
  using V = VIdT<VN>;
  std::vector<ConstrainedRule<F, Tagged<V>>> lefts, rights;
  std::vector<std::set<Tagged<V>>> leftLvars, rightLvars;
  for (const auto& r : sys.rules) {
    lefts.push_back(tagRule(Side::Left, r));
    rights.push_back(tagRule(Side::Right, r));
    leftLvars.push_back(lvar(lefts.back()));
    rightLvars.push_back(lvar(rights.back()));
  }
  std::vector<CriticalPair<F, V>> result;
  detail::PairFilter<FN, VN> filter(a, sys, result);
  std::vector<CriticalPair<F, V>> found;
  for (std::size_t o = 0; o < sys.rules.size(); ++o) {
    for (std::size_t i = 0; i < sys.rules.size(); ++i) {
      found.clear();
      detail::candidates(sys.rules[i], lefts[i], leftLvars[i], sys.rules[o], rights[o], rightLvars[o],
                         sys.valueCheck, found);
      for (auto& p : found) filter.add(std::move(p));
    }
  }
  filter.finish();
  return result;
}

template <class FN, class VN>
std::vector<CriticalPair<FIdT<FN>, VIdT<VN>>> computeCalcCPs(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  using F = FIdT<FN>;
  using V = VIdT<VN>;
  // Every rule draws a complete set of calculation rules before any pair is built.
  std::vector<std::vector<ConstrainedRule<F, V>>> retained(sys.rules.size());
  for (std::size_t r = 0; r < sys.rules.size(); ++r) {
    std::vector<ConstrainedRule<F, V>> calcs = createCalcs(a, sys);
    std::vector<F> syms = funs(sys.rules[r]);
    std::set<F> occurring(syms.begin(), syms.end());
    for (auto& c : calcs)
      if (occurring.count(c.rule.lhs.root())) retained[r].push_back(std::move(c));
  }
  std::vector<CriticalPair<F, V>> candidates;
  for (std::size_t r = 0; r < sys.rules.size(); ++r) {
    if (retained[r].empty()) continue;
    auto outerT = tagRule(Side::Right, sys.rules[r]);
    std::set<Tagged<V>> outerLvar = lvar(outerT);
    for (const auto& c : retained[r]) {
      auto innerT = tagRule(Side::Left, c);
      std::size_t first = candidates.size();
      detail::candidates(c, innerT, lvar(innerT), sys.rules[r], outerT, outerLvar, sys.valueCheck, candidates);
      for (std::size_t k = first; k < candidates.size(); ++k) detail::specializeCalcPair(candidates[k]);
    }
  }
  std::vector<CriticalPair<F, V>> result;
  detail::PairFilter<FN, VN> filter(a, sys, result);
  for (auto& p : candidates) filter.add(std::move(p));
  filter.finish();
  return result;
}

// The rule pairs followed by the calculation pairs.
template <class FN, class VN>
std::vector<CriticalPair<FIdT<FN>, VIdT<VN>>> computeCPs(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  auto pairs = computeRuleCPs(a, sys);
  auto calc = computeCalcCPs(a, sys);
  pairs.insert(pairs.end(), std::make_move_iterator(calc.begin()), std::make_move_iterator(calc.end()));
  return pairs;
}

}  // namespace varnu
