#pragma once
// Builders of name-keyed systems, as the readers deliver them, for the tests
// of sort inference and type checking.
#include <cctype>
#include <string>
#include <vector>

#include "data/lctrs/lctrs.hpp"
#include "type/sorted_system.hpp"

namespace varnu::test {

inline NTerm nv(const std::string& name, int64_t index = 0) { return NTerm::Var(NVar{name, index}); }
// An application whose key arity is the number of arguments.
inline NTerm nf(const std::string& name, std::vector<NTerm> args = {}) {
  auto n = static_cast<int64_t>(args.size());
  return NTerm::Fun(NFun{name, n}, std::move(args));
}
// An application whose key carries another arity.
inline NTerm nfk(const std::string& name, int64_t arity, std::vector<NTerm> args = {}) {
  return NTerm::Fun(NFun{name, arity}, std::move(args));
}
inline NRule nrule(NTerm l, NTerm r, std::vector<NTerm> guard = {}) {
  return createRule(std::move(l), std::move(r), std::move(guard));
}
inline SortSignature sig(std::vector<Sort> args, Sort result) { return SortSignature{std::move(args), std::move(result)}; }

inline bool isNumeral(const std::string& s) {
  if (s.empty()) return false;
  for (char ch : s)
    if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
  return true;
}

// A small integer theory: = (A A -> Bool), + and - (Int Int -> Int),
// > (Int Int -> Bool), ite (Bool A A -> A), and (Bool Bool -> Bool); the
// numerals are Int values, true and false Bool values; sorts Bool and Int.
inline NLCTRS intTheory() {
  NLCTRS s;
  const Sort I = sort("Int");
  const Sort B = boolSort();
  const Sort A = psort("A");
  s.logicFuns[{"=", 2}] = {sig({A, A}, B), std::nullopt};
  s.logicFuns[{"+", 2}] = {sig({I, I}, I), Prop::LeftAssoc};
  s.logicFuns[{"-", 2}] = {sig({I, I}, I), Prop::LeftAssoc};
  s.logicFuns[{">", 2}] = {sig({I, I}, B), Prop::Chainable};
  s.logicFuns[{"ite", 3}] = {sig({B, A, A}, A), std::nullopt};
  s.logicFuns[{"and", 2}] = {sig({B, B}, B), Prop::LeftAssoc};
  s.valueCheck = [](const NFun& f) { return isNumeral(f.first) || f.first == "true" || f.first == "false"; };
  s.valueSort = [](const NFun& f) -> std::optional<Sort> {
    if (isNumeral(f.first)) return sort("Int");
    if (f.first == "true" || f.first == "false") return boolSort();
    return std::nullopt;
  };
  s.logic = Logic::QF_LIA;
  s.theorySorts = {B, I};
  return s;
}

inline std::string plainName(const std::string& s) { return s; }
inline std::string keyedName(const NVar& v) { return v.first + "_" + std::to_string(v.second); }

}  // namespace varnu::test
