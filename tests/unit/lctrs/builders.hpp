/*
 * Shorthand constructors for sorted terms in tests: user and logic function symbols built from a
 * sort signature, variables, applications, Int numerals, ">" and "+", and user symbols of arity
 * zero to two over Int. Every call builds its FId anew with FId::fId.
 */
#pragma once
// Small helpers to build sorted terms in tests.
#include <initializer_list>
#include <string>

#include "data/lctrs/ids.hpp"
#include "data/lctrs/rule.hpp"

namespace varnu::test {

inline const Sort Int = sort("Int");
inline const Sort Real = sort("Real");
inline const Sort Bool = boolSort();

inline FId userSym(const std::string& name, std::vector<Sort> args, Sort result) {
  return FId::fId(name, SortSignature{std::move(args), std::move(result)}, FSymbolType::Standard);
}
inline FId logicSym(const std::string& name, std::vector<Sort> args, Sort result) {
  return FId::fId(name, SortSignature{std::move(args), std::move(result)}, FSymbolType::Logic);
}
// The index defaults to 0 and the sort to Int, so v("x") and v("x", 1) differ only in the index.
inline STerm v(const std::string& name, int64_t idx = 0, Sort s = Int) {
  return STerm::Var(VId::vId(NVar{name, idx}, std::move(s)));
}
inline STerm app(const FId& f, std::initializer_list<STerm> args = {}) { return STerm::Fun(f, args); }
// A numeral is a nullary logic symbol of sort Int whose name is the decimal text of n, for example
// "-3".
inline STerm num(int n) { return app(logicSym(std::to_string(n), {}, Int)); }
inline STerm gt(STerm a, STerm b) { return app(logicSym(">", {Int, Int}, Bool), {std::move(a), std::move(b)}); }
inline STerm plus(STerm a, STerm b) { return app(logicSym("+", {Int, Int}, Int), {std::move(a), std::move(b)}); }

// Unary user symbols over Int, for brevity.
inline STerm f1(const std::string& name, STerm a) { return app(userSym(name, {Int}, Int), {std::move(a)}); }
inline STerm f2(const std::string& name, STerm a, STerm b) {
  return app(userSym(name, {Int, Int}, Int), {std::move(a), std::move(b)});
}
// A constant is a nullary user symbol of sort Int, unlike num, which makes a logic symbol.
inline STerm c(const std::string& name) { return app(userSym(name, {}, Int)); }

using SRule = ConstrainedRule<FId, VId>;

}  // namespace varnu::test
