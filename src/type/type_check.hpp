#pragma once
// Type checking of a sorted system, rule by rule: both sides of a rule have
// the same root sort, every subterm fits the sort its position expects, guard
// terms are Boolean, values have a value sort and applications have as many
// arguments as their symbol has argument sorts. A rule whose sides differ in
// root sort makes the check false; every other defect is fatal, with a
// message naming the term and the rule.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "data/lctrs/ids.hpp"
#include "data/lctrs/lctrs.hpp"
#include "data/lctrs/names.hpp"
#include "type/sorted_system.hpp"

namespace varnu {

// Renderings of symbol names and variable names, used in messages only.
using SymbolText = std::function<std::string(const std::string&)>;
using VariableText = std::function<std::string(const NVar&)>;

// Whether a term of sort `actual` may stand where `expected` is wanted, and
// the sort it then has: a parameter accepts anything, Int and Real accept
// each other (as Real), otherwise the names must be equal.
std::pair<Sort, bool> numericCompatible(const Sort& expected, const Sort& actual);

bool typeCheck(const SymbolText& symbolText, const VariableText& variableText, const LCTRS<FId, VId>& system);

// The same check on a sorted system still being built: it reads every rule
// as it checks it, so a conversion failure surfaces at the node visited.
bool typeCheck(const SymbolText& symbolText, const VariableText& variableText, const SortedLCTRS& system);

// Checks one term of `rule` against the sort its position expects; returns
// the sort the term is found to have.
Sort checkTermSort(const SymbolText& symbolText, const VariableText& variableText,
                   const std::function<bool(const FId&)>& valueCheck,
                   const std::function<std::optional<Sort>(const FId&)>& valueSort, const SortedRule& rule,
                   const Sort& expected, const STerm& t);

}  // namespace varnu
