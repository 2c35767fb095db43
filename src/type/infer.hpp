#pragma once
// Sort inference: finds a sort for every variable and every unsorted user
// symbol of a name-keyed system by unification over sort classes, then hands
// the resolved sorts to the sorted-system construction.
//
// The inference run (all symbols, then every rule) happens on the first read
// of a rule's variable sorts or of a user symbol's signature; each of those
// entries is resolved, and may fail, when it is first read.
#include <cstddef>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "type/sort_classes.hpp"
#include "type/sorted_system.hpp"
#include "type/var_index.hpp"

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

  // Final sort of an inference sort, once the run is over. The second form
  // reports a failure by returning false instead of ending the program.
  Sort resolveSort(const ESort& s) const;
  bool tryResolveSort(const ESort& s, Sort& out) const;

  const EquivState& state() const { return st_; }
  EquivState& state() { return st_; }
  const SortClasses& classes() const { return uf_; }
  SortClasses& classes() { return uf_; }
  // Variable sorts left by each rule's step, in rule order.
  const std::vector<VarSortMap>& ruleVarSorts() const;

  // The variables of one rule as its step left them, numbered by a VarIndex
  // over the rule's nodes and names: each has a declared sort, or the
  // number of the unbound sort drawn for it, and its node once asked for.
  struct RuleVariables {
    static constexpr UfNode kNoNode = static_cast<UfNode>(-1);
    struct Slot {
      int64_t unbound = -1;                  // the number drawn, or -1 when declared
      const std::string* declared = nullptr;  // the declared sort's name
      UfNode node = kNoNode;
    };
    VarIndex index;
    std::vector<Slot> slots;
    // Some arguments were not visited (beyond a signature, or under a
    // value), so some variable occurrences may have been missed.
    bool skipped = false;
  };
  // The variables of rules[i] after run().
  RuleVariables& ruleVariables(std::size_t i) { return rules_[i]; }
  // Hands the variables of all rules, and the sorts variableSort gave, over
  // (elements stay where they are); the inference keeps none of them.
  std::vector<RuleVariables> takeRuleVariables() { return std::move(rules_); }
  std::deque<Sort> takeVariableSorts() {
    classSorts_.clear();
    return std::move(classSortPool_);
  }
  // Final sort of a variable of a rule, once the run is over: one sort kept
  // for the variable's whole class, or nullptr with *error set to the
  // message resolveSort would end with.
  const Sort* variableSort(const RuleVariables::Slot& s, const char** error) const;

 private:
  void plan(SymbolSorts& entry);
  // The entry of a symbol, ready for use: value-tested, signed and planned.
  SymbolSorts& entryFor(const NFun& key);
  SymbolSorts& prepare(const NFun& key, SymbolSorts& e);
  // The node of the variable at t: in a rule's step from the rule's table,
  // otherwise from the state's current variables.
  UfNode variableNode(const NTerm& t);
  void inferRuleInto(std::size_t i, RuleVariables& out);
  Sort resolveNode(UfNode n) const;
  // The message resolveNode would end with, or nullptr.
  const char* resolveNodeInto(UfNode n, Sort& out) const;

  const NLCTRS* sys_;
  EquivState st_;
  SortClasses uf_;
  std::vector<RuleVariables> rules_;
  RuleVariables* cur_ = nullptr;
  // The symbol entryFor gave last within the current rule's step.
  const NFun* lastKey_ = nullptr;
  SymbolSorts* lastEntry_ = nullptr;
  // The final sorts of the classes resolved so far, by root.
  mutable std::unordered_map<UfNode, const Sort*> classSorts_;
  mutable std::deque<Sort> classSortPool_;
  // Built from rules_ when first asked for.
  mutable std::vector<VarSortMap> ruleVarSorts_;
  mutable bool ruleVarSortsBuilt_ = false;
};

// Sorts of a name-keyed system: the sorted system over the resolved sorts,
// with an empty `ruleVars`.
SortedLCTRS deriveTypes(NLCTRS system);

}  // namespace varnu
