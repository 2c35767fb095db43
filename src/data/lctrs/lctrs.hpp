/*
 * A system is a plain value record whose updaters take it by value and return the changed copy, so
 * earlier records stay as they were. Variable sorts are kept in a map keyed by the whole
 * constrained rule, so a rule whose terms or guard change must also be re-registered through
 * `updateVarSort` or `updateRuleVars`. The queries read the record without changing it: linearity
 * and left-hand-side checks walk the rules, `fType` and `fSort` consult the symbol tables, and
 * `ruleSort` and `varSort` stop the program via `fatal` when a rule or variable has no recorded
 * sort. `rename` carries the whole record over to a new variable type.
 */
#pragma once
// The rewrite-system record: rules with guards, the system's own symbols with
// their signatures, declared variable sorts per rule, and the theory signature
// (theory symbols, value test, value sorts, theory sorts) with the SMT logic.
// Records are values: updaters return a new record.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "data/lctrs/ids.hpp"
#include "data/lctrs/logic.hpp"
#include "data/lctrs/rule.hpp"
#include "utils/fatal.hpp"

namespace varnu {

template <class F, class V>
struct LCTRS {
  std::vector<ConstrainedRule<F, V>> rules;
  // A symbol may be present with no known signature.
  std::map<F, std::optional<SortSignature>> funs;
  // Keyed by rule value, so lookups need a rule equal in lhs, rhs and every guard term, with guard
  // terms in the same order.
  std::map<ConstrainedRule<F, V>, std::map<V, Sort>> ruleVars;
  std::map<F, std::pair<SortSignature, std::optional<Prop>>> logicFuns;
  // By default no symbol is a value and no value has a sort.
  std::function<bool(const F&)> valueCheck = [](const F&) { return false; };
  std::function<std::optional<Sort>(const F&)> valueSort = [](const F&) { return std::optional<Sort>{}; };
  std::optional<Logic> logic;
  std::vector<Sort> theorySorts;
};

template <class F, class V>
LCTRS<F, V> emptyLCTRS() {
  return LCTRS<F, V>{};
}

// Fields are passed in declaration order, which the aggregate initialisation below relies on.
template <class F, class V>
LCTRS<F, V> createLctrs(std::vector<ConstrainedRule<F, V>> rules, std::map<F, std::optional<SortSignature>> funs,
                        std::map<ConstrainedRule<F, V>, std::map<V, Sort>> ruleVars,
                        std::map<F, std::pair<SortSignature, std::optional<Prop>>> logicFuns,
                        std::function<bool(const F&)> valueCheck,
                        std::function<std::optional<Sort>(const F&)> valueSort, std::optional<Logic> logic,
                        std::vector<Sort> theorySorts) {
  return LCTRS<F, V>{std::move(rules),      std::move(funs),      std::move(ruleVars), std::move(logicFuns),
                     std::move(valueCheck), std::move(valueSort), logic,               std::move(theorySorts)};
}

// The record is taken by value, so the caller's record is not modified.
template <class F, class V>
LCTRS<F, V> updateRules(LCTRS<F, V> r, std::vector<ConstrainedRule<F, V>> rules) {
  r.rules = std::move(rules);
  return r;
}
template <class F, class V>
LCTRS<F, V> updateFuns(LCTRS<F, V> r, std::map<F, std::optional<SortSignature>> funs) {
  r.funs = std::move(funs);
  return r;
}
template <class F, class V>
LCTRS<F, V> updateRuleVars(LCTRS<F, V> r, std::map<ConstrainedRule<F, V>, std::map<V, Sort>> m) {
  r.ruleVars = std::move(m);
  return r;
}
// Adds or replaces the sort map of this one rule only.
template <class F, class V>
LCTRS<F, V> updateVarSort(LCTRS<F, V> r, const ConstrainedRule<F, V>& rule, std::map<V, Sort> m) {
  r.ruleVars.insert_or_assign(rule, std::move(m));
  return r;
}
template <class F, class V>
LCTRS<F, V> updateLogicFuns(LCTRS<F, V> r, std::map<F, std::pair<SortSignature, std::optional<Prop>>> m) {
  r.logicFuns = std::move(m);
  return r;
}
template <class F, class V>
LCTRS<F, V> updateValueCheck(LCTRS<F, V> r, std::function<bool(const F&)> f) {
  r.valueCheck = std::move(f);
  return r;
}
template <class F, class V>
LCTRS<F, V> updateValueSort(LCTRS<F, V> r, std::function<std::optional<Sort>(const F&)> f) {
  r.valueSort = std::move(f);
  return r;
}
template <class F, class V>
LCTRS<F, V> updateLogic(LCTRS<F, V> r, std::optional<Logic> l) {
  r.logic = l;
  return r;
}

// An empty rule list counts as left-linear; the same holds for `isLinear`.
template <class F, class V>
bool isLeftLinear(const std::vector<ConstrainedRule<F, V>>& rules) {
  for (const auto& r : rules)
    if (!isLeftLinear(r)) return false;
  return true;
}
template <class F, class V>
bool isLeftLinear(const LCTRS<F, V>& sys) {
  return isLeftLinear(sys.rules);
}
template <class F, class V>
bool isLinear(const std::vector<ConstrainedRule<F, V>>& rules) {
  for (const auto& r : rules)
    if (!isLinear(r)) return false;
  return true;
}
template <class F, class V>
bool isLinear(const LCTRS<F, V>& sys) {
  return isLinear(sys.rules);
}

// Occurrences are collected rule by rule in the order lhs, rhs, guard, with duplicates kept;
// symbols that occur only in `funs` or `logicFuns` are not listed.
template <class F, class V>
std::vector<F> allFuns(const LCTRS<F, V>& sys) {
  std::vector<F> out;
  for (const auto& r : sys.rules) {
    appendFuns(r.rule.lhs, out);
    appendFuns(r.rule.rhs, out);
    for (const auto& g : r.guard) appendFuns(g, out);
  }
  return out;
}
template <class F, class V>
std::vector<V> allVars(const LCTRS<F, V>& sys) {
  std::vector<V> out;
  for (const auto& r : sys.rules) {
    appendVars(r.rule.lhs, out);
    appendVars(r.rule.rhs, out);
    for (const auto& g : r.guard) appendVars(g, out);
  }
  return out;
}

// Every left-hand side is rooted at a user symbol of the system.
template <class FN, class V>
bool checkLhsRules(const std::vector<ConstrainedRule<FIdT<FN>, V>>& rules) {
  for (const auto& r : rules) {
    const auto& l = r.rule.lhs;
    if (l.isVar() || !l.root().isFId() || l.root().type() != FSymbolType::Standard) return false;
  }
  return true;
}
template <class FN, class V>
bool checkLhsRules(const LCTRS<FIdT<FN>, V>& sys) {
  return checkLhsRules(sys.rules);
}

// `funs` is checked first, so a symbol listed in both tables counts as Standard; a symbol listed
// in neither gives no answer.
template <class F, class V>
std::optional<FSymbolType> fType(const LCTRS<F, V>& sys, const F& f) {
  if (sys.funs.count(f)) return FSymbolType::Standard;
  if (sys.logicFuns.count(f)) return FSymbolType::Logic;
  return std::nullopt;
}

// Gives no answer both for an unknown symbol and for a listed symbol with no signature, and
// callers cannot tell these apart.
template <class F, class V>
std::optional<SortSignature> fSort(const LCTRS<F, V>& sys, const F& f) {
  auto it = sys.funs.find(f);
  if (it == sys.funs.end()) return std::nullopt;
  return it->second;
}

// Calls `fatal` when the rule has no recorded sorts.
template <class F, class V>
const std::map<V, Sort>& ruleSort(const LCTRS<F, V>& sys, const ConstrainedRule<F, V>& r) {
  auto it = sys.ruleVars.find(r);
  if (it == sys.ruleVars.end()) fatal("Could not determine the sorts of variables for a rule.");
  return it->second;
}

// Text form of a name-keyed variable in messages: ("name",index).
inline std::string varText(const NVar& v) { return "(\"" + v.first + "\"," + std::to_string(v.second) + ")"; }
inline std::string varText(const std::string& v) { return "\"" + v + "\""; }

// A missing rule and a missing variable both reach the same `fatal` message.
template <class F, class V>
const Sort& varSort(const LCTRS<F, V>& sys, const ConstrainedRule<F, V>& r, const V& x) {
  auto it = sys.ruleVars.find(r);
  if (it != sys.ruleVars.end()) {
    auto jt = it->second.find(x);
    if (jt != it->second.end()) return jt->second;
  }
  fatal("Could not determine the sort of the variable " + varText(x) + ".");
}

// Moves the whole record to another variable type. Later entries win when the
// renaming merges keys, as the map is rebuilt in ascending old-key order.
template <class F, class V, class Fn>
auto rename(const Fn& g, const LCTRS<F, V>& sys) -> LCTRS<F, std::invoke_result_t<const Fn&, const V&>> {
  using W = std::invoke_result_t<const Fn&, const V&>;
  // Only the rules and the keys of `ruleVars` are renamed; the symbol tables, value functions,
  // logic and theory sorts are copied as they are.
  LCTRS<F, W> out;
  out.rules.reserve(sys.rules.size());
  for (const auto& r : sys.rules) out.rules.push_back(rename(g, r));
  for (const auto& [rule, m] : sys.ruleVars) {
    std::map<W, Sort> nm;
    for (const auto& [x, s] : m) nm.insert_or_assign(g(x), s);
    // Keys are rebuilt with `rename(g, rule)`, the same renaming applied to `rules`, so each
    // renamed rule still finds its sort map.
    out.ruleVars.insert_or_assign(rename(g, rule), std::move(nm));
  }
  out.funs = sys.funs;
  out.logicFuns = sys.logicFuns;
  out.valueCheck = sys.valueCheck;
  out.valueSort = sys.valueSort;
  out.logic = sys.logic;
  out.theorySorts = sys.theorySorts;
  return out;
}

}  // namespace varnu
