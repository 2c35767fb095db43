#pragma once
// The sorted system: a name-keyed system (symbols (name, arity), variables
// (name, index)) rebuilt over `FId` and `VId`, checking on the way that every
// symbol and variable has a sort and every application fits its signature.
//
// The sorted system is built part by part as it is read, and each part is
// checked when it is built, so the first failure reported is the first one the
// reader meets: the rule list rule by rule, every term node when it is first
// read (an application of a theory symbol together with its arguments, whose
// sorts it checks), a rule's variable sorts with its first variable, and the
// `funs` and `logicFuns` maps each as a whole. The type check is the first to
// read the rules in the analysis; `system()` reads everything that is left.
//
// Reading mutates the memo inside, so one sorted system must be read by one
// thread at a time; `system()` returns a plain record that may be shared.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "data/lctrs/ids.hpp"
#include "data/lctrs/lctrs.hpp"
#include "data/lctrs/names.hpp"
#include "data/lctrs/rule.hpp"
#include "type/sort_classes.hpp"
#include "type/var_index.hpp"

namespace varnu {

using NTerm = Term<NFun, NVar>;
using NRule = ConstrainedRule<NFun, NVar>;
using NLCTRS = LCTRS<NFun, NVar>;
using SortedRule = ConstrainedRule<FId, VId>;

using LogicFunMap = std::map<NFun, std::pair<SortSignature, std::optional<Prop>>>;

// The variable sorts of one rule. The variables that have a sort are
// numbered 0 .. size()-1; all nodes of one variable get the same number.
class RuleVarSorts {
 public:
  static constexpr std::uint32_t npos = UINT32_MAX;
  virtual ~RuleVarSorts() = default;
  // The number of the variable at node t of the rule (or of a rule equal to
  // it); npos when it has no sort.
  virtual std::uint32_t find(const NTerm& t) = 0;
  virtual const Sort& sort(std::uint32_t id) const = 0;
  virtual std::size_t size() const = 0;
};

// Where a sorted system takes its signatures and variable sorts from: the
// fields of a name-keyed system, or the outcome of sort inference, which
// resolves each entry when it is first read.
class SortSource {
 public:
  virtual ~SortSource() = default;
  // Rules, theory signature, logic and theory sorts.
  virtual const NLCTRS& system() const = 0;
  // The entry of a user symbol: nullptr when it has none; an absent
  // signature when it is unsorted.
  virtual const std::optional<SortSignature>* funsEntry(const NFun& key) = 0;
  // Keys of all user symbols, ascending.
  virtual std::vector<NFun> funsKeys() = 0;
  // The variable sorts of rule `i`; nullptr when the rule has none. Owned
  // by the source.
  virtual RuleVarSorts* ruleVarSorts(std::size_t i) = 0;
};

namespace detail {
struct SortedState;
}

// The conversion of one rule, node by node. A node is converted, with its
// checks, each time it is asked for; only the heads of the arguments of
// theory symbols, which their parent needs first, are kept until asked for.
class RuleConversion {
 public:
  // Rule number `index` of the source, whose variable sorts it asks for.
  RuleConversion(detail::SortedState& sys, const NRule& src, std::size_t index);

  const NRule& source() const { return *src_; }
  // The converted variable at a variable node.
  const VId& variableAt(const NTerm& t) { return varTerms_[convertVar(t)].var(); }
  // Its term; all occurrences of a variable share one. The reference lives
  // as long as the conversion.
  STerm variableTermAt(const NTerm& t) { return varTerms_[convertVar(t)]; }
  const STerm& variableTermRef(const NTerm& t) { return varTerms_[convertVar(t)]; }
  // The converted symbol at an application node; for a theory symbol its
  // arguments are converted and their sorts checked first.
  const FId& symbolAt(const NTerm& t);
  // The whole converted subterm, node by node in pre-order.
  STerm termAt(const NTerm& t);
  // The whole converted rule: left side, right side, guard terms.
  const SortedRule& rule();
  // Records the rule as built by a reader that converted all of it.
  void setRule(SortedRule r);

 private:
  // The number of the variable at t, its term made on first sight.
  std::uint32_t convertVar(const NTerm& t);
  const FId& convertSymbol(const NTerm& t);
  const Sort& argumentRootSort(const NTerm& t);

  detail::SortedState* sys_;
  const NRule* src_;
  std::size_t index_;
  bool varSortsRead_ = false;
  RuleVarSorts* varSorts_ = nullptr;
  // Converted symbols of nodes read ahead, pointing into SortedState::keys.
  NodeMap<const FId*> ahead_;
  // The converted variables by their number in varSorts_; empty until met.
  std::vector<STerm> varTerms_;
  std::optional<SortedRule> rule_;
};

class SortedLCTRS {
 public:
  explicit SortedLCTRS(std::unique_ptr<SortSource> source);

  std::size_t ruleCount() const;
  // True once every rule has been converted.
  bool rulesDone() const;
  // Node-level access to rule i, for readers that convert as they go.
  RuleConversion& conversion(std::size_t i) const;
  const SortedRule& rule(std::size_t i) const;
  const std::vector<SortedRule>& rules() const;
  const std::map<FId, std::optional<SortSignature>>& funs() const;
  const std::map<FId, std::pair<SortSignature, std::optional<Prop>>>& logicFuns() const;
  // A symbol's value test and value sort ask the theory about (name, 0);
  // `true` is a value, the other built-in symbols are not and have no sort.
  const std::function<bool(const FId&)>& valueCheck() const;
  const std::function<std::optional<Sort>(const FId&)>& valueSort() const;
  const std::optional<Logic>& logic() const;
  const std::vector<Sort>& theorySorts() const;
  // Everything, rules first, then `funs`, then `logicFuns`; `ruleVars` empty.
  // The record lives as long as a handle to this sorted system does.
  const LCTRS<FId, VId>& system() const;

 private:
  std::shared_ptr<detail::SortedState> st_;
};

// The sorted system of a name-keyed system whose `funs` carry signatures and
// whose `ruleVars` give every variable its sort.
SortedLCTRS sortLCTRS(NLCTRS system);

// One term, converted with the given signatures and variable sorts.
STerm sortTerm(const std::map<NFun, std::optional<SortSignature>>& funs, const LogicFunMap& logicFuns,
               const std::map<NVar, Sort>& varSorts, const std::function<bool(const NFun&)>& valueCheck,
               const std::function<std::optional<Sort>(const NFun&)>& valueSort, const std::vector<Sort>& theorySorts,
               const NTerm& t);

namespace detail {
// Shared by the conversions of one system.
struct SortedState {
  SortSource* source = nullptr;
  const std::vector<NRule>* rules = nullptr;
  const LogicFunMap* logicFuns = nullptr;
  const std::function<bool(const NFun&)>* valueCheck = nullptr;
  const std::function<std::optional<Sort>(const NFun&)>* valueSort = nullptr;
  // The theory's sorts. A theory has a handful, asked about for every
  // argument of a theory symbol: a short list is scanned, names compared by
  // length first; a long one is kept in a tree.
  struct SortSet {
    std::vector<Sort> few;
    std::set<Sort> many;
    void assign(const std::vector<Sort>& s) {
      many = std::set<Sort>(s.begin(), s.end());
      few.clear();
      if (many.size() <= 8) {
        few.assign(many.begin(), many.end());
        many.clear();
      }
    }
    bool contains(const Sort& s) const {
      if (!many.empty()) return many.count(s) != 0;
      for (const auto& t : few)
        if (t.kind == s.kind && t.name.size() == s.name.size() && t.name == s.name) return true;
      return false;
    }
  };
  SortSet theorySorts;

  // Per symbol key: its value test, and its converted identifiers once a
  // first occurrence passed the checks that depend on the key alone.
  struct KeyConv {
    signed char value = -1;
    signed char logic = -1;
    std::optional<FId> valueId;
    std::optional<FId> logicId;
    std::optional<FId> userId;
  };
  std::unordered_map<NFun, KeyConv, NameKeyHash> keys;
  const NFun* lastKey = nullptr;  // the entry of keys used last
  KeyConv* lastConv = nullptr;

  std::unique_ptr<SortSource> owned;
  std::vector<std::unique_ptr<RuleConversion>> conversions;
  LCTRS<FId, VId> out;
  bool rulesDone = false;
  bool funsDone = false;
  bool logicFunsDone = false;

  RuleConversion& conversion(std::size_t i);
};
}  // namespace detail

}  // namespace varnu
