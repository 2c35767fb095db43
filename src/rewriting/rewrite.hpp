#pragma once
// One-step rewriting of plain terms by plain rules, in one fixed order:
// positions in pre-order, rules in list order at each position. A variable of
// a right-hand side that the match does not bind stays in the result as it is
// (the constrained steps decide afterwards whether such a step is allowed).
#include <functional>
#include <vector>

#include "data/lctrs/term.hpp"

namespace varnu {

template <class F, class V>
struct Reduct {
  Term<F, V> result;
  Position pos;
  Rule<F, V> rule;
  Subst<F, V> subst;
};

// The right-hand side under the match; unbound variables stay.
template <class F, class V>
Term<F, V> instantiate(const Subst<F, V>& sigma, const Term<F, V>& r) {
  return applySubst(sigma, r);
}

namespace detail {

template <class F, class V>
void rootReducts(const std::vector<Rule<F, V>>& rules, const Term<F, V>& t, std::vector<Reduct<F, V>>& out) {
  for (const auto& rule : rules) {
    Subst<F, V> sigma;
    if (!matchInto(rule.lhs, t, sigma)) continue;
    Term<F, V> result = instantiate(sigma, rule.rhs);
    out.push_back(Reduct<F, V>{std::move(result), Position{}, rule, std::move(sigma)});
  }
}

// Puts the reducts of argument i back under the symbol of t.
template <class F, class V>
void liftArgument(const Term<F, V>& t, std::size_t i, std::vector<Reduct<F, V>>& inner, std::vector<Reduct<F, V>>& out) {
  for (auto& d : inner) {
    std::vector<Term<F, V>> args(t.args().begin(), t.args().end());
    args[i] = std::move(d.result);
    Position pos;
    pos.reserve(d.pos.size() + 1);
    pos.push_back(static_cast<int>(i));
    pos.insert(pos.end(), d.pos.begin(), d.pos.end());
    out.push_back(Reduct<F, V>{Term<F, V>::Fun(t.root(), std::move(args)), std::move(pos), std::move(d.rule),
                               std::move(d.subst)});
  }
}

template <class F, class V>
void fullReducts(const std::vector<Rule<F, V>>& rules, const Term<F, V>& t, std::vector<Reduct<F, V>>& out) {
  rootReducts(rules, t, out);
  if (t.isVar()) return;
  for (std::size_t i = 0; i < t.arity(); ++i) {
    std::vector<Reduct<F, V>> inner;
    fullReducts(rules, t.arg(i), inner);
    liftArgument(t, i, inner, out);
  }
}

template <class F, class V>
void outerReducts(const std::vector<Rule<F, V>>& rules, const Term<F, V>& t, std::vector<Reduct<F, V>>& out) {
  std::size_t before = out.size();
  rootReducts(rules, t, out);
  if (out.size() != before || t.isVar()) return;
  for (std::size_t i = 0; i < t.arity(); ++i) {
    std::vector<Reduct<F, V>> inner;
    outerReducts(rules, t.arg(i), inner);
    liftArgument(t, i, inner, out);
  }
}

template <class F, class V>
void innerReducts(const std::vector<Rule<F, V>>& rules, const Term<F, V>& t, std::vector<Reduct<F, V>>& out) {
  std::size_t before = out.size();
  if (t.isFun()) {
    for (std::size_t i = 0; i < t.arity(); ++i) {
      std::vector<Reduct<F, V>> inner;
      innerReducts(rules, t.arg(i), inner);
      liftArgument(t, i, inner, out);
    }
  }
  if (out.size() == before) rootReducts(rules, t, out);
}

}  // namespace detail

template <class F, class V>
std::vector<Reduct<F, V>> rootRewrite(const std::vector<Rule<F, V>>& rules, const Term<F, V>& t) {
  std::vector<Reduct<F, V>> out;
  detail::rootReducts(rules, t, out);
  return out;
}

template <class F, class V>
std::vector<Reduct<F, V>> fullRewrite(const std::vector<Rule<F, V>>& rules, const Term<F, V>& t) {
  std::vector<Reduct<F, V>> out;
  detail::fullReducts(rules, t, out);
  return out;
}

template <class F, class V>
std::vector<Reduct<F, V>> outerRewrite(const std::vector<Rule<F, V>>& rules, const Term<F, V>& t) {
  std::vector<Reduct<F, V>> out;
  detail::outerReducts(rules, t, out);
  return out;
}

template <class F, class V>
std::vector<Reduct<F, V>> innerRewrite(const std::vector<Rule<F, V>>& rules, const Term<F, V>& t) {
  std::vector<Reduct<F, V>> out;
  detail::innerReducts(rules, t, out);
  return out;
}

// Every position of t in pre-order: visit(position, subterm), without
// recursion (terms may nest deeply).
template <class F, class V, class Visit>
void forEachPosition(const Term<F, V>& t, Visit&& visit) {
  struct Frame {
    const Term<F, V>* t;
    std::size_t depth;
    int index;
  };
  Position pos;
  std::vector<Frame> stack{{&t, 0, -1}};
  while (!stack.empty()) {
    Frame fr = stack.back();
    stack.pop_back();
    pos.resize(fr.depth);
    if (fr.index >= 0) pos.back() = fr.index;
    const Term<F, V>& s = *fr.t;
    visit(static_cast<const Position&>(pos), s);
    if (s.isVar()) continue;
    for (std::size_t i = s.arity(); i-- > 0;) stack.push_back({&s.arg(i), fr.depth + 1, static_cast<int>(i)});
  }
}

// The redexes of one rule in t, positions in pre-order, without building the
// results: visit(position, subterm, match) for each. The constrained steps use
// it to drop a redex before paying for its result term.
template <class F, class V, class Visit>
void forEachRedex(const Rule<F, V>& rule, const Term<F, V>& t, Visit&& visit) {
  const bool lhsIsFun = rule.lhs.isFun();
  forEachPosition(t, [&](const Position& pos, const Term<F, V>& s) {
    // A symbol at the root of the pattern refuses most subterms at once.
    if (lhsIsFun && !(s.isFun() && s.root() == rule.lhs.root() && s.arity() == rule.lhs.arity())) return;
    Subst<F, V> sigma;
    if (matchInto(rule.lhs, s, sigma)) visit(pos, s, sigma);
  });
}

// The same at the root of t only, or everywhere.
template <class F, class V, class Visit>
void forEachRedex(const Rule<F, V>& rule, const Term<F, V>& t, bool rootOnly, Visit&& visit) {
  if (!rootOnly) return forEachRedex(rule, t, visit);
  Subst<F, V> sigma;
  if (matchInto(rule.lhs, t, sigma)) visit(Position{}, t, sigma);
}

}  // namespace varnu
