#pragma once
// Rendering of model values as SMT-LIB prefix text. One text serves the user
// and the solver's transcript alike; names are copied verbatim. Renderers
// append to an output string so large terms are rendered without copies.
//
// `appendSExpr(out, x)` is overloaded per type; `toSExpr(x)` returns the text.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/lctrs/ids.hpp"
#include "data/lctrs/rule.hpp"
#include "data/lctrs/sort.hpp"
#include "data/lctrs/term.hpp"

namespace varnu {

inline void appendSExpr(std::string& out, const std::string& s) { out += s; }
inline void appendSExpr(std::string& out, const Sort& s) { out += s.name; }
inline void appendSExpr(std::string& out, const std::pair<std::string, int64_t>& p) {
  out += p.first;
  out += '_';
  out += std::to_string(p.second);
}

template <class N>
void appendSExpr(std::string& out, const VIdT<N>& v) {
  if (v.isFresh()) {
    out += "?fresh_";
    out += std::to_string(v.number());
  } else {
    appendSExpr(out, v.name());
  }
}

template <class N>
void appendSExpr(std::string& out, const FIdT<N>& f) {
  switch (f.kind()) {
    case FIdKind::FId: appendSExpr(out, f.name()); break;
    case FIdKind::ConsEq: out += "\u2248"; break;
    case FIdKind::Eq: out += "="; break;
    case FIdKind::Conj: out += "and"; break;
    case FIdKind::Top: out += "true"; break;
    case FIdKind::Neg: out += "not"; break;
    case FIdKind::Imp: out += "=>"; break;
  }
}

template <class F, class V>
void appendSExpr(std::string& out, const Term<F, V>& t) {
  if (t.isVar()) {
    appendSExpr(out, t.var());
    return;
  }
  if (t.arity() == 0) {
    appendSExpr(out, t.root());
    return;
  }
  out += '(';
  appendSExpr(out, t.root());
  for (const auto& a : t.args()) {
    out += ' ';
    appendSExpr(out, a);
  }
  out += ')';
}

// A guard: empty text, the one term, or "(and g1 ... gn)".
template <class F, class V>
void appendGuardSExpr(std::string& out, const Guard<F, V>& g) {
  if (g.empty()) return;
  if (g.size() == 1) {
    appendSExpr(out, g[0]);
    return;
  }
  out += "(and";
  for (const auto& t : g) {
    out += ' ';
    appendSExpr(out, t);
  }
  out += ')';
}

template <class F, class V>
void appendSExpr(std::string& out, const ConstrainedTerm<F, V>& ct) {
  appendSExpr(out, ct.term);
  out += " [";
  appendGuardSExpr(out, ct.constraint);
  out += ']';
}

template <class F, class V>
void appendSExpr(std::string& out, const ConstrainedRule<F, V>& r) {
  appendSExpr(out, r.rule.lhs);
  out += " -> ";
  appendSExpr(out, r.rule.rhs);
  if (!r.guard.empty()) {
    out += " [";
    appendGuardSExpr(out, r.guard);
    out += ']';
  }
}

template <class T>
std::string toSExpr(const T& x) {
  std::string out;
  appendSExpr(out, x);
  return out;
}

template <class F, class V>
std::string guardToSExpr(const Guard<F, V>& g) {
  std::string out;
  appendGuardSExpr(out, g);
  return out;
}

// A constrained rewrite sequence, newest element first.
template <class F, class V>
struct CRSeq {
  std::vector<ConstrainedTerm<F, V>> terms;
};

// Oldest element first, joined by "\n\t" arrow " ".
template <class F, class V>
std::string seqToSExpr(const std::string& arrow, const CRSeq<F, V>& seq) {
  std::string out;
  for (std::size_t i = seq.terms.size(); i-- > 0;) {
    if (i + 1 != seq.terms.size()) {
      out += "\n\t";
      out += arrow;
      out += ' ';
    }
    appendSExpr(out, seq.terms[i]);
  }
  return out;
}

}  // namespace varnu
