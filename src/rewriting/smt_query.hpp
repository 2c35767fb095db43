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

// The solver text of symbols, variables and terms, written straight into the
// command text: the same text termToSExpr would give, without building it.
template <class N>
void appendSmtSymbol(std::string& out, const FIdT<N>& f, std::size_t arity) {
  switch (f.kind()) {
    case FIdKind::FId: {
      std::string name = toSExpr(f.name());
      if (arity == 0 && detail::looksNumeric(name)) {
        appendSExpr(out, smtValue(name));
      } else if (isSimpleSymbol(name)) {
        out += name;
      } else {
        out += smtSymbol(name);
      }
      return;
    }
    case FIdKind::ConsEq: out += smtSymbol("\u2248"); return;
    case FIdKind::Eq: out += '='; return;
    case FIdKind::Conj: out += "and"; return;
    case FIdKind::Top: out += "true"; return;
    case FIdKind::Neg: out += "not"; return;
    case FIdKind::Imp: out += "=>"; return;
  }
}

template <class N>
void appendSmtVar(std::string& out, const VIdT<N>& v) {
  std::string text = toSExpr(v);
  if (isSimpleSymbol(text)) {
    out += text;
  } else {
    out += smtSymbol(text);
  }
}

template <class FN, class VN>
void appendSmtTerm(std::string& out, const Term<FIdT<FN>, VIdT<VN>>& t) {
  using T = Term<FIdT<FN>, VIdT<VN>>;
  // Iterative, so that deep terms cannot exhaust the stack.
  struct Frame {
    const T* term;
    std::size_t next;  // the argument to write next
  };
  std::vector<Frame> stack{{&t, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    const T& u = *f.term;
    if (f.next == 0) {
      if (u.isVar()) {
        appendSmtVar(out, u.var());
        stack.pop_back();
        continue;
      }
      if (u.arity() == 0) {
        appendSmtSymbol(out, u.root(), 0);
        stack.pop_back();
        continue;
      }
      out += '(';
      appendSmtSymbol(out, u.root(), u.arity());
    }
    if (f.next < u.arity()) {
      out += ' ';
      const T* child = &u.arg(f.next++);
      stack.push_back(Frame{child, 0});
      continue;
    }
    out += ')';
    stack.pop_back();
  }
}

// The body of a satisfiability query of the guard, one command a line: a
// declaration per distinct variable in order of first occurrence, then the
// assertion of the conjunction ("and" kept for a single term, "true" for none).
template <class FN, class VN>
void appendGuardQuery(std::string& out, const Guard<FIdT<FN>, VIdT<VN>>& guard) {
  using V = VIdT<VN>;
  std::set<V> seen;
  for (const auto& g : guard) {
    forEachVarNode(g, [&](const Term<FIdT<FN>, V>& x) {
      if (!seen.insert(x.var()).second) return;
      out += "(declare-fun ";
      appendSmtVar(out, x.var());
      out += " () ";
      const std::string& sort = x.var().sort().name;
      out += isSimpleSymbol(sort) ? sort : smtSymbol(sort);
      out += ")\n";
    });
  }
  if (guard.empty()) {
    out += "(assert true)\n";
    return;
  }
  out += "(assert (and";
  for (const auto& g : guard) {
    out += ' ';
    appendSmtTerm(out, g);
  }
  out += "))\n";
}

// Is the conjunction of the guard satisfiable? Absent when the solver answers
// "unknown". Leaves the counter alone.
template <class FN, class VN>
std::optional<bool> satGuard(Analysis& a, const Guard<FIdT<FN>, VIdT<VN>>& guard) {
  std::string body;
  appendGuardQuery(body, guard);
  switch (a.getSolver().checkInNewScopeText(body)) {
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
