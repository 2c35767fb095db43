#pragma once
// Sort inference: finds a sort for every variable and every unsorted user
// symbol of a name-keyed system by unification over sort classes, then hands
// the resolved sorts to the sorted-system construction.
//
// The inference run (all symbols, then every rule) happens on the first read
// of a rule's variable sorts or of a user symbol's signature; each of those
// entries is resolved, and may fail, when it is first read.
#include <cstddef>
#include <memory>
#include <vector>

#include "type/sort_classes.hpp"
#include "type/sorted_system.hpp"

namespace varnu {

// The nodes of one occurrence of a function symbol.
struct SymbolNodes {
  std::vector<UfNode> args;
  UfNode result = 0;
};

// One inference run over a name-keyed system. The steps are public so that
// they can be driven one at a time.
class SortInference {
 public:
  explicit SortInference(const NLCTRS& system);

  // The whole run: every symbol of the signature in ascending key order, then
  // every rule in order.
  void run();

  SymbolNodes symbolNodes(const NFun& key);
  UfNode termNode(const NTerm& t);
  void constrainTerm(const NTerm& t, UfNode n);
  // The inference step for rules[i]; returns the rule's variable sorts.
  VarSortMap inferRule(std::size_t i);

  // Final sort of an inference sort, once the run is over.
  Sort resolveSort(const ESort& s) const;

  const EquivState& state() const { return st_; }
  EquivState& state() { return st_; }
  const SortClasses& classes() const { return uf_; }
  SortClasses& classes() { return uf_; }
  // Variable sorts left by each rule's step, in rule order.
  const std::vector<VarSortMap>& ruleVarSorts() const { return ruleVarSorts_; }

 private:
  void plan(SymbolSorts& entry);
  // The entry of a symbol, ready for use: value-tested, signed and planned.
  SymbolSorts& entryFor(const NFun& key);

  const NLCTRS* sys_;
  EquivState st_;
  SortClasses uf_;
  std::vector<VarSortMap> ruleVarSorts_;
};

// Sorts of a name-keyed system: the sorted system over the resolved sorts,
// with an empty `ruleVars`.
SortedLCTRS deriveTypes(NLCTRS system);

}  // namespace varnu
