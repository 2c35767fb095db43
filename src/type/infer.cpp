#include "type/infer.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "utils/fatal.hpp"

namespace varnu {

namespace {

// An unsorted symbol gets one fresh sort per declared argument; a declared
// arity beyond this cannot stem from a usable system and would exhaust memory.
constexpr int64_t kMaxUnsortedArity = int64_t{1} << 20;

ESignature toESignature(const SortSignature& s) {
  ESignature e;
  e.args.reserve(s.args.size());
  for (const auto& a : s.args) e.args.push_back(toESort(a));
  e.result = toESort(s.result);
  return e;
}

ESort freshUnbound(EquivState& st) { return sortUnb(std::to_string(freshNat(st))); }

}  // namespace

SortInference::SortInference(const NLCTRS& system) : sys_(&system) {
  // Theory symbols first, so that a user entry of the same key replaces them.
  for (const auto& [key, entry] : system.logicFuns) st_.fsSorts[key].sig = toESignature(entry.first);
  for (const auto& [key, sig] : system.funs) {
    SymbolSorts& e = st_.fsSorts[key];
    e.sig.reset();
    if (sig) e.sig = toESignature(*sig);
  }
  auto vs = system.valueSort;
  st_.valSort = [vs](const NFun& k) -> std::optional<ESort> {
    std::optional<Sort> s = vs(k);
    if (!s) return std::nullopt;
    return sortLit(s->name);
  };
  st_.valCheck = system.valueCheck;
}

void SortInference::run() {
  // Every key of the signature in ascending order: a merge of the two maps.
  const auto& lf = sys_->logicFuns;
  const auto& uf = sys_->funs;
  auto a = lf.begin();
  auto b = uf.begin();
  while (a != lf.end() || b != uf.end()) {
    if (b == uf.end() || (a != lf.end() && a->first < b->first)) {
      symbolNodes(a->first);
      ++a;
    } else {
      if (a != lf.end() && a->first == b->first) ++a;
      symbolNodes(b->first);
      ++b;
    }
  }
  rules_.clear();
  rules_.resize(sys_->rules.size());
  ruleVarSortsBuilt_ = false;
  for (std::size_t i = 0; i < sys_->rules.size(); ++i) inferRuleInto(i, rules_[i]);
}

const std::vector<VarSortMap>& SortInference::ruleVarSorts() const {
  if (!ruleVarSortsBuilt_) {
    ruleVarSorts_.clear();
    ruleVarSorts_.reserve(rules_.size());
    for (const RuleVariables& rv : rules_) {
      VarSortMap m;
      for (std::size_t id = 0; id < rv.slots.size(); ++id) {
        const RuleVariables::Slot& s = rv.slots[id];
        VarSort vs{s.declared ? sortLit(*s.declared) : sortUnb(std::to_string(s.unbound)), std::nullopt};
        if (s.node != RuleVariables::kNoNode) vs.node = s.node;
        m.emplace(rv.index.name(static_cast<std::uint32_t>(id)), std::move(vs));
      }
      ruleVarSorts_.push_back(std::move(m));
    }
    ruleVarSortsBuilt_ = true;
  }
  return ruleVarSorts_;
}

void SortInference::plan(SymbolSorts& e) {
  const ESignature& sig = *e.sig;
  std::map<std::string, std::size_t> params;
  auto slot = [&](const ESort& s) {
    if (s.kind != ESort::SortPol) return SymbolSorts::Slot{false, nodeForSort(st_, uf_, s)};
    auto [it, inserted] = params.try_emplace(s.name, params.size());
    return SymbolSorts::Slot{true, it->second};
  };
  e.plan.clear();
  e.plan.reserve(sig.args.size() + 1);
  e.plan.push_back(slot(sig.result));
  for (const auto& a : sig.args) e.plan.push_back(slot(a));
  e.params = params.size();
  e.planned = true;
}

SymbolSorts& SortInference::entryFor(const NFun& key) {
  // Within a rule's step the same symbol comes many times in a row (long
  // conjunctions of equations): the last entry is tried before the map.
  if (cur_ && lastEntry_ && lastKey_->second == key.second && lastKey_->first == key.first) return *lastEntry_;
  // Node-based map: the entry stays put while the arguments are processed.
  auto it = st_.fsSorts.try_emplace(key).first;
  SymbolSorts& e = prepare(it->first, it->second);
  if (cur_) {
    lastKey_ = &it->first;
    lastEntry_ = &e;
  }
  return e;
}

SymbolSorts& SortInference::prepare(const NFun& key, SymbolSorts& e) {
  if (e.value < 0) {
    e.value = st_.valCheck(key) ? 1 : 0;
    if (e.value) {
      std::optional<ESort> s = st_.valSort(key);
      if (!s) fatal("While type inference cannot find sort of value.");
      e.valueNode = nodeForSort(st_, uf_, *s);
    }
  }
  if (e.value) return e;
  if (!e.sig) {
    // Unsorted: the result takes the first number, the arguments the next.
    if (key.second > kMaxUnsortedArity) fatal("Arity of function symbol " + key.first + " is too large.");
    ESignature sig;
    sig.result = freshUnbound(st_);
    for (int64_t i = 0; i < key.second; ++i) sig.args.push_back(freshUnbound(st_));
    e.sig = std::move(sig);
    e.planned = false;
  }
  if (!e.planned) plan(e);
  return e;
}

namespace {
// Fresh instances of a signature's parameters, one set per occurrence.
class Instances {
 public:
  Instances(std::size_t n, EquivState& st, SortClasses& uf) : n_(n) {
    if (n_ > small_.size()) big_.resize(n_);
    UfNode* out = data();
    for (std::size_t i = 0; i < n_; ++i) out[i] = uf.newNode(SortLabel::of(sortPol(std::to_string(freshNat(st)))));
  }
  UfNode nodeOf(const SymbolSorts::Slot& s) const { return s.param ? data()[s.index] : s.index; }

 private:
  UfNode* data() { return n_ > small_.size() ? big_.data() : small_.data(); }
  const UfNode* data() const { return n_ > small_.size() ? big_.data() : small_.data(); }
  std::size_t n_;
  std::array<UfNode, 4> small_{};
  std::vector<UfNode> big_;
};
}  // namespace

SymbolNodes SortInference::symbolNodes(const NFun& key) {
  SymbolSorts& e = entryFor(key);
  if (e.value) return SymbolNodes{{}, e.valueNode};
  Instances inst(e.params, st_, uf_);
  SymbolNodes out;
  out.result = inst.nodeOf(e.plan[0]);
  out.args.reserve(e.plan.size() - 1);
  for (std::size_t i = 1; i < e.plan.size(); ++i) out.args.push_back(inst.nodeOf(e.plan[i]));
  return out;
}

UfNode SortInference::variableNode(const NTerm& t) {
  if (!cur_) return varNode(st_, uf_, t.var());
  RuleVariables& rv = *cur_;
  bool added = false;
  std::uint32_t id = rv.index.findOrAdd(t, added);
  if (added) {
    // Undeclared and not seen before in this rule: a fresh unbound sort.
    int64_t k = freshNat(st_);
    UfNode n = nodeForUnbound(st_, uf_, k);
    rv.slots.push_back({k, nullptr, n});
    return n;
  }
  RuleVariables::Slot& s = rv.slots[id];
  if (s.node == RuleVariables::kNoNode) s.node = nodeForSort(st_, uf_, sortLit(*s.declared));
  return s.node;
}

UfNode SortInference::termNode(const NTerm& t) {
  if (t.isVar()) return variableNode(t);
  SymbolSorts& e = entryFor(t.root());
  if (e.value) return e.valueNode;
  Instances inst(e.params, st_, uf_);
  return inst.nodeOf(e.plan[0]);
}

void SortInference::constrainTerm(const NTerm& t, UfNode n) {
  if (t.isVar()) {
    UfNode m = variableNode(t);
    uf_.mergeNodes(n, m, mergeLabels);
    return;
  }
  // As symbolNodes, without building the node list.
  SymbolSorts& e = entryFor(t.root());
  if (e.value) {
    if (cur_ && t.arity() > 0) cur_->skipped = true;
    uf_.mergeNodes(n, e.valueNode, mergeLabels);
    return;
  }
  Instances inst(e.params, st_, uf_);
  UfNode result = inst.nodeOf(e.plan[0]);
  // Arguments beyond the signature have nothing to be tied to.
  std::size_t m = std::min(t.arity(), e.plan.size() - 1);
  if (cur_ && m < t.arity()) cur_->skipped = true;
  for (std::size_t i = 0; i < m; ++i) constrainTerm(t.arg(i), inst.nodeOf(e.plan[i + 1]));
  uf_.mergeNodes(n, result, mergeLabels);
}

void SortInference::inferRuleInto(std::size_t i, RuleVariables& out) {
  const NRule& r = sys_->rules[i];
  st_.vsSort.clear();
  auto declared = sys_->ruleVars.find(r);
  if (declared != sys_->ruleVars.end())
    for (const auto& [v, s] : declared->second) {
      out.index.addName(v);
      out.slots.push_back({-1, &s.name, RuleVariables::kNoNode});
    }

  cur_ = &out;
  lastEntry_ = nullptr;
  UfNode l = termNode(r.rule.lhs);
  UfNode rr = termNode(r.rule.rhs);
  uf_.mergeNodes(l, rr, mergeLabels);
  constrainTerm(r.rule.lhs, l);
  constrainTerm(r.rule.rhs, rr);
  UfNode b = nodeForSort(st_, uf_, sortLit(boolSort().name));
  for (const auto& g : r.guard) constrainTerm(g, b);
  cur_ = nullptr;
}

VarSortMap SortInference::inferRule(std::size_t i) {
  RuleVariables rv;
  inferRuleInto(i, rv);
  VarSortMap out;
  for (std::size_t id = 0; id < rv.slots.size(); ++id) {
    const RuleVariables::Slot& s = rv.slots[id];
    VarSort vs{s.declared ? sortLit(*s.declared) : sortUnb(std::to_string(s.unbound)), std::nullopt};
    if (s.node != RuleVariables::kNoNode) vs.node = s.node;
    out.emplace(rv.index.name(static_cast<std::uint32_t>(id)), std::move(vs));
  }
  return out;
}

Sort SortInference::resolveSort(const ESort& s) const {
  const UfNode* n = st_.sNodes.find(s);
  if (!n) fatal("No node for sort.");
  return resolveNode(*n);
}

bool SortInference::tryResolveSort(const ESort& s, Sort& out) const {
  const UfNode* n = st_.sNodes.find(s);
  return n && resolveNodeInto(*n, out) == nullptr;
}

Sort SortInference::resolveNode(UfNode n) const {
  Sort out;
  if (const char* message = resolveNodeInto(n, out)) fatal(message);
  return out;
}

const char* SortInference::resolveNodeInto(UfNode n, Sort& out) const {
  const SortLabel& l = uf_.classLabel(n);
  if (l.conflict) return "Type Inference failed.";
  switch (l.sort.kind) {
    case ESort::SortLit: out = sort(l.sort.name); return nullptr;
    case ESort::SortUnb: out = sort("?" + l.sort.name); return nullptr;
    case ESort::SortPol: break;
  }
  return "Could not infer types for the LCTRS.";
}

const Sort* SortInference::variableSort(const RuleVariables::Slot& s, const char** error) const {
  // An unbound sort's node is the one kept for its name; a declared sort's
  // node is looked up.
  UfNode n = s.node;
  if (s.declared) {
    const UfNode* known = st_.sNodes.find(sortLit(*s.declared));
    if (!known) {
      *error = "No node for sort.";
      return nullptr;
    }
    n = *known;
  }
  const UfNode root = uf_.findFrozen(n);
  auto it = classSorts_.find(root);
  if (it != classSorts_.end()) return it->second;
  Sort out;
  if (const char* message = resolveNodeInto(n, out)) {
    *error = message;
    return nullptr;
  }
  const Sort* kept = &classSortPool_.emplace_back(std::move(out));
  classSorts_.emplace(root, kept);
  return kept;
}

// ---------------------------------------------------------------------------
// Hand-over to the sorted system

namespace {

std::size_t ruleHash(const NRule& r) {
  std::size_t h = hashCombine(r.rule.lhs.hash(), r.rule.rhs.hash());
  for (const auto& g : r.guard) h = hashCombine(h, g.hash());
  return hashCombine(h, r.guard.size());
}

// The resolved sorts of the variables that occur in one rule, by the rule's
// variable numbers.
class ResolvedVars final : public RuleVarSorts {
 public:
  explicit ResolvedVars(SortInference::RuleVariables& rv) : rv_(&rv), sorts_(rv.slots.size()) {}

  std::uint32_t find(const NTerm& t) override {
    std::uint32_t id = rv_->index.find(t);
    return id == VarIndex::npos || !sorts_[id] ? npos : id;
  }
  const Sort& sort(std::uint32_t id) const override { return *sorts_[id]; }
  std::size_t size() const override { return sorts_.size(); }

  // Every variable occurrence must have been met by inference; then the
  // sorts are resolved in the order of first occurrence, so that of several
  // failures the first in the rule is reported. When inference visited the
  // whole rule, the variables it met are exactly those that occur, and they
  // are resolved in the order they were met unless one of them fails.
  void resolve(const SortInference& inf, const NRule& r) {
    if (!rv_->skipped && resolveAsMet(inf)) return;
    std::vector<std::uint32_t> ids;
    auto collect = [&](const NTerm& t) {
      forEachVarNode(t, [&](const NTerm& x) {
        std::uint32_t id = rv_->index.find(x);
        if (id == VarIndex::npos) fatal("No sort for variable " + x.var().first + ".");
        ids.push_back(id);
      });
    };
    collect(r.rule.lhs);
    collect(r.rule.rhs);
    for (const auto& g : r.guard) collect(g);
    for (std::uint32_t id : ids) {
      if (sorts_[id]) continue;
      const char* error = nullptr;
      sorts_[id] = inf.variableSort(rv_->slots[id], &error);
      if (!sorts_[id]) fatal(error);
    }
  }

  // The sorts of the variables met, in the order met; false, with nothing
  // resolved, when one of them fails.
  bool resolveAsMet(const SortInference& inf) {
    const auto& slots = rv_->slots;
    for (std::size_t id = 0; id < slots.size(); ++id) {
      // A declared variable without a node was never met: it does not occur.
      if (slots[id].node == SortInference::RuleVariables::kNoNode) continue;
      const char* error = nullptr;
      sorts_[id] = inf.variableSort(slots[id], &error);
      if (!sorts_[id]) {
        std::fill(sorts_.begin(), sorts_.end(), nullptr);
        return false;
      }
    }
    return true;
  }

 private:
  SortInference::RuleVariables* rv_;
  std::vector<const Sort*> sorts_;  // nullptr until resolved
};

class InferredSorts final : public SortSource {
 public:
  explicit InferredSorts(NLCTRS sys) : sys_(std::move(sys)) {}

  const NLCTRS& system() const override { return sys_; }

  // User symbols that are theory symbols as well are left out.
  const std::optional<SortSignature>* funsEntry(const NFun& key) override {
    if (!sys_.funs.count(key) || sys_.logicFuns.count(key)) return nullptr;
    auto done = funs_.find(key);
    if (done != funs_.end()) return &done->second;
    ensureRun();
    done = funs_.find(key);
    if (done != funs_.end()) return &done->second;
    SortInference& inf = inference();
    auto it = inf.state().fsSorts.find(key);
    if (it == inf.state().fsSorts.end() || !it->second.sig) fatal("No sort for function symbol " + key.first + ".");
    SortSignature sig;
    sig.args.reserve(it->second.sig->args.size());
    for (const auto& a : it->second.sig->args) sig.args.push_back(inf.resolveSort(a));
    sig.result = inf.resolveSort(it->second.sig->result);
    return &funs_.emplace(key, std::move(sig)).first->second;
  }

  std::vector<NFun> funsKeys() override {
    std::vector<NFun> keys;
    for (const auto& [k, sig] : sys_.funs)
      if (!sys_.logicFuns.count(k)) keys.push_back(k);
    return keys;
  }

  RuleVarSorts* ruleVarSorts(std::size_t i) override {
    ensureRun();
    std::size_t j = representative(i);
    auto& slot = vars_[j];
    if (!slot) {
      SortInference& inf = inference();
      SortInference::RuleVariables& vars = inf.ruleVariables(j);
      auto rv = std::make_unique<ResolvedVars>(vars);
      rv->resolve(inf, sys_.rules[j]);
      // Only the numbering is asked for from now on; the converted rules
      // that follow reuse the memory.
      std::vector<SortInference::RuleVariables::Slot>().swap(vars.slots);
      slot = std::move(rv);
    }
    return slot.get();
  }

 private:
  // The inference run, once.
  void ensureRun() {
    if (ran_) return;
    inference();
    ran_ = true;
    vars_.resize(sys_.rules.size());
    resolveAll();
  }

  SortInference& inference() {
    if (!inf_) {
      inf_ = std::make_unique<SortInference>(sys_);
      inf_->run();
    }
    return *inf_;
  }

  // Resolves every signature and every rule's variables at once, without
  // ending the program on a failure. When all succeed, nothing is left to
  // be read from the inference but the numbering of each rule's variables:
  // the classes are dropped, and the sorted rules built next reuse their
  // memory. On any failure everything stays for the entries to be resolved,
  // and to fail, when they are read.
  void resolveAll() {
    SortInference& inf = *inf_;
    std::map<NFun, std::optional<SortSignature>> funs;
    for (const auto& [key, declared] : sys_.funs) {
      if (sys_.logicFuns.count(key)) continue;
      auto it = inf.state().fsSorts.find(key);
      if (it == inf.state().fsSorts.end() || !it->second.sig) return;
      SortSignature sig;
      sig.args.resize(it->second.sig->args.size());
      for (std::size_t a = 0; a < sig.args.size(); ++a)
        if (!inf.tryResolveSort(it->second.sig->args[a], sig.args[a])) return;
      if (!inf.tryResolveSort(it->second.sig->result, sig.result)) return;
      funs.emplace_hint(funs.end(), key, std::move(sig));
    }
    std::vector<std::unique_ptr<ResolvedVars>> vars(sys_.rules.size());
    for (std::size_t j = 0; j < sys_.rules.size(); ++j) {
      if (representative(j) != j) continue;
      SortInference::RuleVariables& rv = inf.ruleVariables(j);
      if (rv.skipped) return;
      vars[j] = std::make_unique<ResolvedVars>(rv);
      if (!vars[j]->resolveAsMet(inf)) return;
    }
    funs_ = std::move(funs);
    vars_ = std::move(vars);
    // The resolved variables keep pointing at the same elements.
    ruleVariables_ = inf.takeRuleVariables();
    variableSorts_ = inf.takeVariableSorts();
    for (auto& rv : ruleVariables_) std::vector<SortInference::RuleVariables::Slot>().swap(rv.slots);
    inf_.reset();
  }

  // Equal rules share one entry: that of the last of them. Rules are
  // grouped by their hash and compared only within a group.
  std::size_t representative(std::size_t i) {
    if (last_.empty() && !sys_.rules.empty()) {
      const std::size_t n = sys_.rules.size();
      std::vector<std::pair<std::size_t, std::size_t>> byHash(n);
      for (std::size_t k = 0; k < n; ++k) byHash[k] = {ruleHash(sys_.rules[k]), k};
      std::sort(byHash.begin(), byHash.end());
      last_.resize(n);
      std::vector<std::size_t> classOf(n);
      std::vector<std::pair<std::size_t, std::size_t>> classes;
      for (std::size_t a = 0; a < n;) {
        std::size_t b = a;
        while (b < n && byHash[b].first == byHash[a].first) ++b;
        // A group of equal hashes, in ascending rule order, split into
        // classes of equal rules: (first member, last member).
        classes.clear();
        for (std::size_t x = a; x < b; ++x) {
          std::size_t k = byHash[x].second;
          std::size_t c = 0;
          while (c < classes.size() && !(sys_.rules[classes[c].first] == sys_.rules[k])) ++c;
          if (c == classes.size()) classes.emplace_back(k, k);
          classes[c].second = k;
          classOf[k] = c;
        }
        for (std::size_t x = a; x < b; ++x) {
          std::size_t k = byHash[x].second;
          last_[k] = classes[classOf[k]].second;
        }
        a = b;
      }
    }
    return last_[i];
  }

  NLCTRS sys_;
  bool ran_ = false;
  std::unique_ptr<SortInference> inf_;
  // The rules' variables and their sorts once the inference is dropped.
  std::vector<SortInference::RuleVariables> ruleVariables_;
  std::deque<Sort> variableSorts_;
  std::map<NFun, std::optional<SortSignature>> funs_;
  std::vector<std::unique_ptr<ResolvedVars>> vars_;
  std::vector<std::size_t> last_;
};

}  // namespace

SortedLCTRS deriveTypes(NLCTRS system) { return SortedLCTRS(std::make_unique<InferredSorts>(std::move(system))); }

}  // namespace varnu
