#pragma once
// An operator-precedence expression builder on the parser engine. A table
// lists precedence levels, the most tightly binding first; each level holds
// prefix operators and infix operators that associate to the left, to the
// right or not at all. An operand of a level is an expression of the level
// before it (the first level's operand is the caller's term), preceded by at
// most one prefix operator of its own level.
//
// After an operand, a level tries its right-, then left-, then
// non-associative operators (each group in table order); when none matches,
// the operand stands alone and the operators tried are offered as hints to
// the next failure at that position. An operator that matched must be
// followed by an operand: otherwise the expression fails after consuming.
//
// Example (the ITS conditions):
//
//   using Op = Operator<Term>;
//   auto tok = [&](std::string_view t) { return [&p, t] { return p.string(t) && space(); }; };
//   OperatorTable<Term> table({
//       {Op::prefix(tok("-"), [](Term a) { return app("-", {a}); })},
//       {Op::infixL(tok("*"), [](Term a, Term b) { return app("*", {a, b}); })},
//       {Op::infixL(tok("+"), plus), Op::infixL(tok("-"), minus)},
//       {Op::infixN(tok(">="), ge), ...},
//       {Op::infixR(tok("&&"), conj)},
//   });
//   Term t;
//   bool ok = parseExpression(p, table, [&](Term& out) { return itsTerm(out); }, t);
//
// The term type must be default-constructible and movable. Recursion depth
// follows the nesting of the input: run deep inputs on a large stack.
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "data/parser/parser.hpp"

namespace varnu {

template <class T>
struct Operator {
  enum Kind { Prefix, InfixL, InfixR, InfixN };
  Kind kind;
  // Reads the operator's text (with any layout after it); must consume.
  std::function<bool()> symbol;
  std::function<T(T)> unary;      // for Prefix
  std::function<T(T, T)> binary;  // for the infix kinds

  static Operator prefix(std::function<bool()> s, std::function<T(T)> f) { return {Prefix, std::move(s), std::move(f), {}}; }
  static Operator infixL(std::function<bool()> s, std::function<T(T, T)> f) { return {InfixL, std::move(s), {}, std::move(f)}; }
  static Operator infixR(std::function<bool()> s, std::function<T(T, T)> f) { return {InfixR, std::move(s), {}, std::move(f)}; }
  static Operator infixN(std::function<bool()> s, std::function<T(T, T)> f) { return {InfixN, std::move(s), {}, std::move(f)}; }
};

// The operator levels, sorted once by kind so that parsing does not regroup
// them at every operand.
template <class T>
class OperatorTable {
 public:
  struct Level {
    std::vector<Operator<T>> prefix, infixR, infixL, infixN;
  };

  OperatorTable(std::vector<std::vector<Operator<T>>> levels) {
    for (auto& ops : levels) {
      Level level;
      for (auto& op : ops) {
        switch (op.kind) {
          case Operator<T>::Prefix: level.prefix.push_back(std::move(op)); break;
          case Operator<T>::InfixL: level.infixL.push_back(std::move(op)); break;
          case Operator<T>::InfixR: level.infixR.push_back(std::move(op)); break;
          case Operator<T>::InfixN: level.infixN.push_back(std::move(op)); break;
        }
      }
      levels_.push_back(std::move(level));
    }
  }

  const std::vector<Level>& levels() const { return levels_; }

 private:
  std::vector<Level> levels_;
};

namespace expression_detail {

template <class T, class TermFn>
class ExpressionRun {
 public:
  ExpressionRun(Parser& p, const OperatorTable<T>& table, TermFn& term) : p_(p), table_(table), term_(term) {}

  bool level(std::size_t k, T& out) {
    if (k == 0) return term_(out);
    const auto& ops = table_.levels()[k - 1];
    if (!operand(k, ops, out)) return false;
    // Right-, left- and non-associative continuations, or the operand alone.
    // Groups without operators are left out rather than tried.
    enum Group { R, L, N };
    Group groups[3];
    std::size_t n = 0;
    if (!ops.infixR.empty()) groups[n++] = R;
    if (!ops.infixL.empty()) groups[n++] = L;
    if (!ops.infixN.empty()) groups[n++] = N;
    return p_.choice(n + 1, [&](std::size_t i) {
      if (i == n) return true;
      switch (groups[i]) {
        case R: return infixR(k, ops, out);
        case L: return infixL(k, ops, out);
        case N: return infixN(k, ops, out);
      }
      return false;
    });
  }

 private:
  using Level = typename OperatorTable<T>::Level;

  // One of the given operators; *which is the one that matched.
  bool oneOf(const std::vector<Operator<T>>& ops, const Operator<T>*& which) {
    return p_.choice(ops.size(), [&](std::size_t i) {
      if (!ops[i].symbol()) return false;
      which = &ops[i];
      return true;
    });
  }

  // An optional prefix operator of this level, then an expression of the
  // level before.
  bool operand(std::size_t k, const Level& ops, T& out) {
    const Operator<T>* pre = nullptr;
    if (!ops.prefix.empty() && !p_.optional([&] { return oneOf(ops.prefix, pre); })) return false;
    if (!level(k - 1, out)) return false;
    if (pre) out = pre->unary(std::move(out));
    return true;
  }

  bool infixN(std::size_t k, const Level& ops, T& x) {
    const Operator<T>* f = nullptr;
    if (!oneOf(ops.infixN, f)) return false;
    T y{};
    if (!operand(k, ops, y)) return false;
    x = f->binary(std::move(x), std::move(y));
    return true;
  }

  bool infixL(std::size_t k, const Level& ops, T& x) {
    const Operator<T>* f = nullptr;
    if (!oneOf(ops.infixL, f)) return false;
    T y{};
    if (!operand(k, ops, y)) return false;
    x = f->binary(std::move(x), std::move(y));
    for (;;) {
      bool matched = false;
      if (!p_.optional(
              [&] {
                if (!oneOf(ops.infixL, f)) return false;
                y = T{};
                return operand(k, ops, y);
              },
              &matched))
        return false;
      if (!matched) return true;
      x = f->binary(std::move(x), std::move(y));
    }
  }

  bool infixR(std::size_t k, const Level& ops, T& x) {
    const Operator<T>* f = nullptr;
    if (!oneOf(ops.infixR, f)) return false;
    std::vector<const Operator<T>*> fs{f};
    std::vector<T> operands;
    operands.emplace_back();
    if (!operand(k, ops, operands.back())) return false;
    for (;;) {
      bool matched = false;
      T y{};
      if (!p_.optional(
              [&] {
                if (!oneOf(ops.infixR, f)) return false;
                return operand(k, ops, y);
              },
              &matched))
        return false;
      if (!matched) break;
      fs.push_back(f);
      operands.push_back(std::move(y));
    }
    // x f0 (o0 f1 (o1 ... )) folded from the right.
    T acc = std::move(operands.back());
    for (std::size_t i = fs.size(); i-- > 1;) acc = fs[i]->binary(std::move(operands[i - 1]), std::move(acc));
    x = fs[0]->binary(std::move(x), std::move(acc));
    return true;
  }

  Parser& p_;
  const OperatorTable<T>& table_;
  TermFn& term_;
};

}  // namespace expression_detail

// Reads one expression of the table over term (a step `bool(T&)`) into out.
template <class T, class TermFn>
bool parseExpression(Parser& p, const OperatorTable<T>& table, TermFn&& term, T& out) {
  expression_detail::ExpressionRun<T, std::remove_reference_t<TermFn>> run(p, table, term);
  return run.level(table.levels().size(), out);
}

}  // namespace varnu
