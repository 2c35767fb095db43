#pragma once
// Satisfiability of guards: terms become solver S-expressions, and one query
// is (push 1), a declaration per distinct variable, (assert (and ...)),
// (check-sat), (pop 1). Names that are not simple SMT-LIB symbols are quoted
// on the solver channel only; negative numerals go out as (- n).
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/lctrs/ids.hpp"
#include "data/lctrs/rule.hpp"
#include "data/sexpr.hpp"
#include "rewriting/environment.hpp"
#include "rewriting/smt_names.hpp"

namespace varnu {

inline constexpr const char* kUndecidedGuard = "Could not deduce satisfiability/validity of guard.";

namespace detail {
// A numeral or decimal, optionally negative: sent as a value, not a symbol.
inline bool looksNumeric(std::string_view s) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  if (s.empty()) return false;
  bool digit = false, dot = false;
  for (char c : s) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !dot && digit) {
      dot = true;
      digit = false;
    } else {
      return false;
    }
  }
  return digit;
}
}  // namespace detail

template <class N>
SExpr symbolToSExpr(const FIdT<N>& f, std::size_t arity) {
  switch (f.kind()) {
    case FIdKind::FId: {
      std::string name = toSExpr(f.name());
      if (arity == 0 && detail::looksNumeric(name)) return smtValue(name);
      return SExpr::Atom(smtSymbol(name));
    }
    case FIdKind::ConsEq: return SExpr::Atom(smtSymbol("\u2248"));
    case FIdKind::Eq: return SExpr::Atom("=");
    case FIdKind::Conj: return SExpr::Atom("and");
    case FIdKind::Top: return SExpr::Atom("true");
    case FIdKind::Neg: return SExpr::Atom("not");
    case FIdKind::Imp: return SExpr::Atom("=>");
  }
  return SExpr::Atom("");
}

template <class N>
SExpr varToSExpr(const VIdT<N>& v) {
  return SExpr::Atom(smtSymbol(toSExpr(v)));
}

template <class FN, class VN>
SExpr termToSExpr(const Term<FIdT<FN>, VIdT<VN>>& t) {
  if (t.isVar()) return varToSExpr(t.var());
  SExpr head = symbolToSExpr(t.root(), t.arity());
  if (t.arity() == 0) return head;
  std::vector<SExpr> items;
  items.reserve(t.arity() + 1);
  items.push_back(std::move(head));
  for (const auto& a : t.args()) items.push_back(termToSExpr(a));
  return SExpr::List(std::move(items));
}

// Is the conjunction of the guard satisfiable? Absent when the solver answers
// "unknown". Leaves the counter alone.
template <class FN, class VN>
std::optional<bool> satGuard(Analysis& a, const Guard<FIdT<FN>, VIdT<VN>>& guard) {
  using V = VIdT<VN>;
  std::vector<SExpr> body;
  std::set<V> seen;
  std::vector<V> occurrences;
  for (const auto& g : guard) appendVars(g, occurrences);
  for (const auto& v : occurrences) {
    if (!seen.insert(v).second) continue;
    body.push_back(SExpr::List(
        {SExpr::Atom("declare-fun"), varToSExpr(v), SExpr::List(), SExpr::Atom(smtSymbol(v.sort().name))}));
  }
  SExpr assertion;
  if (guard.empty()) {
    assertion = SExpr::Atom("true");
  } else {
    std::vector<SExpr> items{SExpr::Atom("and")};
    items.reserve(guard.size() + 1);
    for (const auto& g : guard) items.push_back(termToSExpr(g));
    assertion = SExpr::List(std::move(items));
  }
  body.push_back(SExpr::List({SExpr::Atom("assert"), std::move(assertion)}));
  switch (a.getSolver().checkInNewScope(body)) {
    case Result::Sat: return true;
    case Result::Unsat: return false;
    case Result::Unknown: return std::nullopt;
  }
  return std::nullopt;
}

// Is the conjunction of the guard valid? A guard of nothing but `true` is,
// without asking; otherwise the solver is asked whether its negation is
// satisfiable. Absent when the solver answers "unknown".
template <class FN, class VN>
std::optional<bool> validGuard(Analysis& a, const Guard<FIdT<FN>, VIdT<VN>>& guard) {
  if (isGuardTrue(guard)) return true;
  std::optional<bool> sat = satGuard(a, Guard<FIdT<FN>, VIdT<VN>>{neg(conjGuard(guard))});
  if (!sat) return std::nullopt;
  return !*sat;
}

inline bool smtResultCheck(std::optional<bool> answer) {
  if (!answer) mError(kUndecidedGuard);
  return *answer;
}

}  // namespace varnu
