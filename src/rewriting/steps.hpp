#pragma once
// Rule steps and calculation steps on constrained terms, anywhere in the term
// (below an optional position) or at the root only.
//
// A rule step l -> r [g] is taken at a redex when the constraint c is
// satisfiable (asked once per rule, every time), every logical variable of
// the rule is instantiated to a variable of c or a value, and the solver
// proves that c implies the instantiated guard; c stays as it is. A
// calculation step replaces a theory symbol applied to variables of c or
// values by the fresh result variable of a calculation rule and appends the
// rule's equation to c; it asks nothing. Both enumerate rule by rule, and
// for one rule the positions in pre-order.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/lctrs/lctrs.hpp"
#include "rewriting/constrained_term.hpp"
#include "rewriting/critical_pair.hpp"
#include "rewriting/environment.hpp"
#include "rewriting/rewrite.hpp"
#include "rewriting/smt_query.hpp"

namespace varnu {

// What the steps read of one constraint, each part computed once on demand:
// the flat list the solver is sent, its conjunction, and its variables.
template <class F, class V>
class ConstraintView {
 public:
  ConstraintView(Analysis& a, const Constraint<F, V>& c) : a_(a), c_(c) {}
  ConstraintView(const ConstraintView&) = delete;
  ConstraintView& operator=(const ConstraintView&) = delete;

  const Constraint<F, V>& constraint() const { return c_; }
  const Guard<F, V>& flat() {
    if (!flat_) flat_ = c_.flatten(a_);
    return *flat_;
  }
  const Term<F, V>& conjunction() {
    if (!conj_) conj_ = conjGuard(flat());
    return *conj_;
  }
  bool occurs(const V& v) {
    if (!vars_) vars_ = c_.variables();
    return vars_->count(v) != 0;
  }
  // A variable of the constraint, or a value constant.
  template <class ValueCheck>
  bool admissible(const Term<F, V>& u, const ValueCheck& valueCheck) {
    if (u.isVar()) return occurs(u.var());
    return u.arity() == 0 && valueCheck(u.root());
  }

 private:
  Analysis& a_;
  Constraint<F, V> c_;
  std::optional<Guard<F, V>> flat_;
  std::optional<Term<F, V>> conj_;
  std::optional<std::set<V>> vars_;
};

inline bool isPrefixOf(const Position& p, const Position& q) {
  return p.size() <= q.size() && std::equal(p.begin(), p.end(), q.begin());
}

namespace detail {

// The logical variables of the rule, instantiated, are all admissible.
template <class F, class V, class ValueCheck>
bool logicalVariablesAdmissible(const std::set<V>& lv, const Subst<F, V>& sigma, ConstraintView<F, V>& c,
                                const ValueCheck& valueCheck) {
  for (const auto& v : lv) {
    auto it = sigma.find(v);
    if (it == sigma.end() ? !c.occurs(v) : !c.admissible(it->second, valueCheck)) return false;
  }
  return true;
}

// The step a rule takes at a redex: the instantiated right-hand side in place
// of the redex, under the unchanged constraint.
template <class FN, class VN>
void addRuleStep(Analysis& a, const ConstrainedRule<FIdT<FN>, VIdT<VN>>& rule, const CTerm<FIdT<FN>, VIdT<VN>>& x,
                 const Position& pos, const Subst<FIdT<FN>, VIdT<VN>>& sigma, ConstraintView<FIdT<FN>, VIdT<VN>>& c,
                 std::vector<CTerm<FIdT<FN>, VIdT<VN>>>& out) {
  Term<FIdT<FN>, VIdT<VN>> reduct = instantiate(sigma, rule.rule.rhs);
  out.push_back(CTerm<FIdT<FN>, VIdT<VN>>{pos.empty() ? reduct : *replaceAt(x.term, pos, reduct), c.constraint()});
  a.charge(sizeof(CTerm<FIdT<FN>, VIdT<VN>>) + 64 * (pos.size() + 1));
}

// The validity query of one redex: does the constraint imply the rule's guard
// under the match?
template <class FN, class VN>
bool guardImplied(Analysis& a, const ConstrainedRule<FIdT<FN>, VIdT<VN>>& rule,
                  const Subst<FIdT<FN>, VIdT<VN>>& sigma, ConstraintView<FIdT<FN>, VIdT<VN>>& c) {
  auto g = applySubst(sigma, conjGuard(rule.guard));
  return smtResultCheck(validGuard(a, Guard<FIdT<FN>, VIdT<VN>>{imp(c.conjunction(), std::move(g))}));
}

inline bool writesAhead(const Analysis& a) {
  return a.reference().solver && a.reference().solver->writesAhead();
}

// Where the solver allows it, queries whose texts are known are written ahead
// of the answers: first the satisfiability checks of the constraint, one per
// rule (sendRuleChecks), then, as each check is read, that rule's validity
// queries together (takeRuleSteps). Answers are still taken in the order the
// steps need them, so the results and the first "unknown" are those of the
// strict dialogue. On the wire the queries keep that order too, except that
// the checks of one constraint, all the same query, go out together: nothing
// the strict dialogue might never send stands before an answer it waits for.
inline std::vector<uint64_t> sendRuleChecks(Analysis& a, std::size_t rules, std::string_view query) {
  std::vector<uint64_t> tickets;
  tickets.reserve(rules);
  for (std::size_t k = 0; k < rules; ++k) tickets.push_back(a.getSolver().sendQuery(query));
  return tickets;
}

template <class FN, class VN>
std::vector<uint64_t> sendRuleChecks(Analysis& a, const std::vector<ConstrainedRule<FIdT<FN>, VIdT<VN>>>& rules,
                                     ConstraintView<FIdT<FN>, VIdT<VN>>& c) {
  if (rules.empty()) return {};
  std::string text;
  appendGuardQuery(text, c.flat());
  return sendRuleChecks(a, rules.size(), text);
}

// The rule checks of a run of terms under their constraints. Those of later
// terms go out with the current term's while they are the very same query,
// up to a window ahead: a different query waits for its turn, after the
// current term's validity queries, as the strict dialogue asks it.
template <class FN, class VN>
class ChecksAhead {
 public:
  static constexpr std::size_t kWindow = 64;
  // Written-ahead text the solver has not taken in, beyond which no more is added.
  static constexpr std::size_t kBacklog = std::size_t{1} << 20;

  ChecksAhead(Analysis& a, const std::vector<ConstrainedRule<FIdT<FN>, VIdT<VN>>>& rules) : a_(a), rules_(rules) {}

  // Registers the next term's constraint view; it must live until taken.
  void add(ConstraintView<FIdT<FN>, VIdT<VN>>& view) { views_.push_back(&view); }

  // The checks of the i-th term added; terms are taken in order.
  const std::vector<uint64_t>& checksOf(std::size_t i) {
    while (sent_.size() <= i) sendNext();
    while (sent_.size() < std::min(views_.size(), i + kWindow) && a_.getSolver().backlog() < kBacklog) {
      if (!sameAsLast(sent_.size())) break;
      sendNext();
    }
    return sent_[i];
  }

 private:
  // Whether term j asks the query of the last term sent (term j - 1).
  bool sameAsLast(std::size_t j) {
    if (views_[j] == views_[j - 1]) return true;
    if (!next_) next_ = queryText(j);
    return *next_ == last_;
  }

  std::string queryText(std::size_t j) {
    std::string text;
    if (!rules_.empty()) appendGuardQuery(text, views_[j]->flat());
    return text;
  }

  void sendNext() {
    std::size_t j = sent_.size();
    if (j == 0 || views_[j] != views_[j - 1]) last_ = next_ ? std::move(*next_) : queryText(j);
    next_.reset();
    sent_.push_back(sendRuleChecks(a_, rules_.size(), last_));
  }

  Analysis& a_;
  const std::vector<ConstrainedRule<FIdT<FN>, VIdT<VN>>>& rules_;
  std::vector<ConstraintView<FIdT<FN>, VIdT<VN>>*> views_;
  std::vector<std::vector<uint64_t>> sent_;
  std::string last_;                  // the query of the last term sent
  std::optional<std::string> next_;   // the query of term sent_.size(), once made
};

template <class FN, class VN>
void takeRuleSteps(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys, const std::optional<Position>& filter,
                   const std::vector<ConstrainedRule<FIdT<FN>, VIdT<VN>>>& rules,
                   const CTerm<FIdT<FN>, VIdT<VN>>& x, ConstraintView<FIdT<FN>, VIdT<VN>>& c, bool rootOnly,
                   const std::vector<uint64_t>& satTickets, std::vector<CTerm<FIdT<FN>, VIdT<VN>>>& out) {
  using T = Term<FIdT<FN>, VIdT<VN>>;
  using G = Guard<FIdT<FN>, VIdT<VN>>;
  Solver& solver = a.getSolver();
  std::string text;
  struct Redex {
    Position pos;
    Subst<FIdT<FN>, VIdT<VN>> sigma;
    uint64_t ticket;
  };
  std::vector<Redex> redexes;
  for (std::size_t k = 0; k < rules.size(); ++k) {
    const auto& rule = rules[k];
    Result sat = solver.resultOf(satTickets[k]);
    if (sat == Result::Unknown) mError(kUndecidedGuard);
    if (sat == Result::Unsat) continue;
    std::set<VIdT<VN>> lv = lvar(rule);
    redexes.clear();
    auto candidate = [&](const Position& pos, const T&, const Subst<FIdT<FN>, VIdT<VN>>& sigma) {
      if (!logicalVariablesAdmissible(lv, sigma, c, sys.valueCheck)) return;
      if (filter && !isPrefixOf(*filter, pos)) return;
      // Valid exactly when its negation is unsatisfiable.
      T g = applySubst(sigma, conjGuard(rule.guard));
      text.clear();
      appendGuardQuery(text, G{neg(imp(c.conjunction(), std::move(g)))});
      redexes.push_back(Redex{pos, sigma, solver.sendQuery(text)});
    };
    forEachRedex(rule.rule, x.term, rootOnly, candidate);
    for (const auto& r : redexes) {
      Result negation = solver.resultOf(r.ticket);
      if (negation == Result::Unknown) mError(kUndecidedGuard);
      if (negation == Result::Unsat) addRuleStep(a, rule, x, r.pos, r.sigma, c, out);
    }
  }
}

template <class FN, class VN>
void ruleSteps(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys, const std::optional<Position>& filter,
               const std::vector<ConstrainedRule<FIdT<FN>, VIdT<VN>>>& rules, const CTerm<FIdT<FN>, VIdT<VN>>& x,
               ConstraintView<FIdT<FN>, VIdT<VN>>& c, bool rootOnly, std::vector<CTerm<FIdT<FN>, VIdT<VN>>>& out) {
  using T = Term<FIdT<FN>, VIdT<VN>>;
  if (writesAhead(a)) {
    auto tickets = sendRuleChecks(a, rules, c);
    return takeRuleSteps(a, sys, filter, rules, x, c, rootOnly, tickets, out);
  }
  for (const auto& rule : rules) {
    if (!smtResultCheck(satGuard(a, c.flat()))) continue;
    std::set<VIdT<VN>> lv = lvar(rule);
    auto step = [&](const Position& pos, const T&, const Subst<FIdT<FN>, VIdT<VN>>& sigma) {
      if (!logicalVariablesAdmissible(lv, sigma, c, sys.valueCheck)) return;
      if (filter && !isPrefixOf(*filter, pos)) return;
      if (guardImplied(a, rule, sigma, c)) addRuleStep(a, rule, x, pos, sigma, c, out);
    };
    forEachRedex(rule.rule, x.term, rootOnly, step);
  }
}

template <class FN, class VN>
void calcSteps(const LCTRS<FIdT<FN>, VIdT<VN>>& sys, const std::optional<Position>& filter,
               const std::vector<ConstrainedRule<FIdT<FN>, VIdT<VN>>>& calcs, const CTerm<FIdT<FN>, VIdT<VN>>& x,
               ConstraintView<FIdT<FN>, VIdT<VN>>& c, bool rootOnly, std::vector<CTerm<FIdT<FN>, VIdT<VN>>>& out) {
  using T = Term<FIdT<FN>, VIdT<VN>>;
  for (const auto& rule : calcs) {
    auto step = [&](const Position& pos, const T& redex, const Subst<FIdT<FN>, VIdT<VN>>& sigma) {
      if (filter && !isPrefixOf(*filter, pos)) return;
      // Any application of a theory symbol, constants included.
      if (redex.isVar()) return;
      if (!sys.logicFuns.count(redex.root())) return;
      for (const auto& arg : redex.args())
        if (!c.admissible(arg, sys.valueCheck)) return;
      // A symbol with sort parameters: the rule's variables of a parameter
      // sort take the sort they stand for in this redex.
      SortBinding binding = sortBinding(redex);
      Guard<FIdT<FN>, VIdT<VN>> added;
      added.reserve(rule.guard.size());
      for (const auto& g : rule.guard) added.push_back(specializeSorts(applySubst(sigma, g), binding));
      T reduct = specializeSorts(instantiate(sigma, rule.rule.rhs), binding);
      out.push_back(CTerm<FIdT<FN>, VIdT<VN>>{pos.empty() ? reduct : *replaceAt(x.term, pos, reduct),
                                              c.constraint().append(added)});
    };
    forEachRedex(rule.rule, x.term, rootOnly, step);
  }
}

// One run of createCalcs without building its rules: the run draws the same
// fresh numbers, and the rule of a symbol is only needed where a redex of it
// is stepped. A redex f(a1, ..., an) of the rule f(x1, ..., xn) -> y
// [y = f(x1, ..., xn)] becomes y, and the equation y = f(a1, ..., an) is the
// rule's guard under the match.
template <class FN, class VN>
class CalcRun {
 public:
  CalcRun(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys) : sys_(sys) {
    int64_t total = 0;
    for (const auto& [f, entry] : sys.logicFuns)
      if (!entry.first.args.empty()) total += static_cast<int64_t>(entry.first.args.size()) + 1;
    base_ = a.freshBlock(total);
  }

  // The rule's result variable of symbol f (a key of logicFuns with arguments).
  Term<FIdT<FN>, VIdT<VN>> resultVar(const FIdT<FN>& f) const {
    int64_t offset = 0;
    for (const auto& [g, entry] : sys_.logicFuns) {
      const SortSignature& sig = entry.first;
      if (sig.args.empty()) continue;
      if (g == f) {
        return Term<FIdT<FN>, VIdT<VN>>::Var(
            VIdT<VN>::fresh(base_ + offset + static_cast<int64_t>(sig.args.size()), sig.result));
      }
      offset += static_cast<int64_t>(sig.args.size()) + 1;
    }
    return {};
  }

  // The calculation steps of x, at the filter's position or below, or at the
  // root only: symbols in key order, for one symbol positions in pre-order.
  void steps(const std::optional<Position>& filter, const CTerm<FIdT<FN>, VIdT<VN>>& x,
             ConstraintView<FIdT<FN>, VIdT<VN>>& c, bool rootOnly,
             std::vector<CTerm<FIdT<FN>, VIdT<VN>>>& out) const {
    using T = Term<FIdT<FN>, VIdT<VN>>;
    // The redexes, grouped by symbol in the order of the keys.
    std::map<FIdT<FN>, std::vector<std::pair<Position, const T*>>> redexes;
    auto consider = [&](const Position& pos, const T& s) {
      if (s.isVar() || s.arity() == 0) return;
      auto it = sys_.logicFuns.find(s.root());
      if (it == sys_.logicFuns.end() || it->second.first.args.size() != s.arity()) return;
      if (filter && !isPrefixOf(*filter, pos)) return;
      for (const auto& arg : s.args())
        if (!c.admissible(arg, sys_.valueCheck)) return;
      redexes[s.root()].emplace_back(pos, &s);
    };
    if (rootOnly) {
      consider(Position{}, x.term);
    } else {
      forEachPosition(x.term, consider);
    }
    for (const auto& [f, places] : redexes) {
      const T rule = resultVar(f);
      for (const auto& [p, redex] : places) {
        // The result of a symbol with sort parameters has the redex's sort.
        T y = rule;
        if (isPolySort(rule.var().sort()))
          y = T::Var(withSort(rule.var(), specializeSort(rule.var().sort(), sortBinding(*redex))));
        const Sort& s = y.var().sort();
        T equation = eq(SortSignature{{s, s}, boolSort()}, y, *redex);
        out.push_back(CTerm<FIdT<FN>, VIdT<VN>>{p.empty() ? y : *replaceAt(x.term, p, y),
                                                c.constraint().append(std::move(equation))});
      }
    }
  }

 private:
  const LCTRS<FIdT<FN>, VIdT<VN>>& sys_;
  int64_t base_ = 0;
};

}  // namespace detail

// The constrained terms one rule step reaches, at the filter's position or
// below it (anywhere without a filter).
template <class FN, class VN>
std::vector<CTerm<FIdT<FN>, VIdT<VN>>> ruleRed(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                                               const std::optional<Position>& filter,
                                               const std::vector<ConstrainedRule<FIdT<FN>, VIdT<VN>>>& rules,
                                               const CTerm<FIdT<FN>, VIdT<VN>>& x) {
  std::vector<CTerm<FIdT<FN>, VIdT<VN>>> out;
  ConstraintView<FIdT<FN>, VIdT<VN>> c(a, x.constraint);
  detail::ruleSteps(a, sys, filter, rules, x, c, false, out);
  return out;
}

// The constrained terms one calculation step reaches; no solver, no counter.
template <class FN, class VN>
std::vector<CTerm<FIdT<FN>, VIdT<VN>>> calcRed(const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                                               const std::optional<Position>& filter,
                                               const std::vector<ConstrainedRule<FIdT<FN>, VIdT<VN>>>& calcs,
                                               const CTerm<FIdT<FN>, VIdT<VN>>& x) {
  std::vector<CTerm<FIdT<FN>, VIdT<VN>>> out;
  Analysis none(Reference{}, 0);
  ConstraintView<FIdT<FN>, VIdT<VN>> c(none, x.constraint);
  detail::calcSteps(sys, filter, calcs, x, c, false, out);
  return out;
}

template <class FN, class VN>
std::vector<CTerm<FIdT<FN>, VIdT<VN>>> ruleRedRoot(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                                                   const std::vector<ConstrainedRule<FIdT<FN>, VIdT<VN>>>& rules,
                                                   const CTerm<FIdT<FN>, VIdT<VN>>& x) {
  std::vector<CTerm<FIdT<FN>, VIdT<VN>>> out;
  ConstraintView<FIdT<FN>, VIdT<VN>> c(a, x.constraint);
  detail::ruleSteps(a, sys, std::nullopt, rules, x, c, true, out);
  return out;
}

template <class FN, class VN>
std::vector<CTerm<FIdT<FN>, VIdT<VN>>> calcRedRoot(const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                                                   const std::vector<ConstrainedRule<FIdT<FN>, VIdT<VN>>>& calcs,
                                                   const CTerm<FIdT<FN>, VIdT<VN>>& x) {
  std::vector<CTerm<FIdT<FN>, VIdT<VN>>> out;
  Analysis none(Reference{}, 0);
  ConstraintView<FIdT<FN>, VIdT<VN>> c(none, x.constraint);
  detail::calcSteps(sys, std::nullopt, calcs, x, c, true, out);
  return out;
}

// calcRed with the rules of a CalcRun: the same steps, in the same order.
template <class FN, class VN>
std::vector<CTerm<FIdT<FN>, VIdT<VN>>> calcRedWith(Analysis& a, const detail::CalcRun<FN, VN>& calcs,
                                                   const std::optional<Position>& filter,
                                                   const CTerm<FIdT<FN>, VIdT<VN>>& x) {
  std::vector<CTerm<FIdT<FN>, VIdT<VN>>> out;
  ConstraintView<FIdT<FN>, VIdT<VN>> c(a, x.constraint);
  calcs.steps(filter, x, c, false, out);
  return out;
}

// One root step of either kind, with calculation rules made anew for this call.
// The view lets callers that step many terms under one constraint share it;
// callers that sent the rules' checks ahead pass their tickets.
template <class FN, class VN>
void rewriteRootInto(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys, const CTerm<FIdT<FN>, VIdT<VN>>& x,
                     ConstraintView<FIdT<FN>, VIdT<VN>>& c, std::vector<CTerm<FIdT<FN>, VIdT<VN>>>& out,
                     const std::vector<uint64_t>* checksSent = nullptr) {
  detail::CalcRun<FN, VN> calcs(a, sys);
  if (checksSent) {
    detail::takeRuleSteps(a, sys, std::nullopt, sys.rules, x, c, true, *checksSent, out);
  } else {
    detail::ruleSteps(a, sys, std::nullopt, sys.rules, x, c, true, out);
  }
  calcs.steps(std::nullopt, x, c, true, out);
}

template <class FN, class VN>
std::vector<CTerm<FIdT<FN>, VIdT<VN>>> rewriteRoot(Analysis& a, const LCTRS<FIdT<FN>, VIdT<VN>>& sys,
                                                   const Term<FIdT<FN>, VIdT<VN>>& t,
                                                   const Constraint<FIdT<FN>, VIdT<VN>>& c) {
  std::vector<CTerm<FIdT<FN>, VIdT<VN>>> out;
  ConstraintView<FIdT<FN>, VIdT<VN>> view(a, c);
  rewriteRootInto(a, sys, CTerm<FIdT<FN>, VIdT<VN>>{t, c}, view, out);
  return out;
}

}  // namespace varnu
