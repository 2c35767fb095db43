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
  ruleVarSorts_.reserve(sys_->rules.size());
  for (std::size_t i = 0; i < sys_->rules.size(); ++i) ruleVarSorts_.push_back(inferRule(i));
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
  // Node-based map: the entry stays put while the arguments are processed.
  SymbolSorts& e = st_.fsSorts[key];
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

UfNode SortInference::termNode(const NTerm& t) {
  if (t.isVar()) return varNode(st_, uf_, t.var());
  SymbolSorts& e = entryFor(t.root());
  if (e.value) return e.valueNode;
  Instances inst(e.params, st_, uf_);
  return inst.nodeOf(e.plan[0]);
}

void SortInference::constrainTerm(const NTerm& t, UfNode n) {
  if (t.isVar()) {
    UfNode m = varNode(st_, uf_, t.var());
    uf_.mergeNodes(n, m, mergeLabels);
    return;
  }
  // As symbolNodes, without building the node list.
  SymbolSorts& e = entryFor(t.root());
  if (e.value) {
    uf_.mergeNodes(n, e.valueNode, mergeLabels);
    return;
  }
  Instances inst(e.params, st_, uf_);
  UfNode result = inst.nodeOf(e.plan[0]);
  // Arguments beyond the signature have nothing to be tied to.
  std::size_t m = std::min(t.arity(), e.plan.size() - 1);
  for (std::size_t i = 0; i < m; ++i) constrainTerm(t.arg(i), inst.nodeOf(e.plan[i + 1]));
  uf_.mergeNodes(n, result, mergeLabels);
}

VarSortMap SortInference::inferRule(std::size_t i) {
  const NRule& r = sys_->rules[i];
  st_.vsSort.clear();
  auto declared = sys_->ruleVars.find(r);
  if (declared != sys_->ruleVars.end())
    for (const auto& [v, s] : declared->second) st_.vsSort.emplace(v, VarSort{sortLit(s.name), std::nullopt});

  UfNode l = termNode(r.rule.lhs);
  UfNode rr = termNode(r.rule.rhs);
  uf_.mergeNodes(l, rr, mergeLabels);
  constrainTerm(r.rule.lhs, l);
  constrainTerm(r.rule.rhs, rr);
  UfNode b = nodeForSort(st_, uf_, sortLit(boolSort().name));
  for (const auto& g : r.guard) constrainTerm(g, b);

  VarSortMap out = std::move(st_.vsSort);
  st_.vsSort.clear();
  return out;
}

Sort SortInference::resolveSort(const ESort& s) const {
  auto it = st_.sNodes.find(s);
  if (it == st_.sNodes.end()) fatal("No node for sort.");
  const SortLabel& l = uf_.classLabel(it->second);
  if (l.conflict) fatal("Type Inference failed.");
  switch (l.sort.kind) {
    case ESort::SortLit: return sort(l.sort.name);
    case ESort::SortUnb: return sort("?" + l.sort.name);
    case ESort::SortPol: break;
  }
  fatal("Could not infer types for the LCTRS.");
}

// ---------------------------------------------------------------------------
// Hand-over to the sorted system

namespace {

struct RuleLess {
  bool operator()(const NRule* a, const NRule* b) const { return *a < *b; }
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

  const std::map<NVar, Sort>* ruleVarSorts(std::size_t i) override {
    SortInference& inf = inference();
    std::size_t j = representative(i);
    auto& slot = vars_[j];
    if (slot) return &*slot;
    const VarSortMap& vm = inf.ruleVarSorts()[j];
    std::vector<NVar> vs = vars(sys_.rules[j]);
    for (const auto& v : vs)
      if (!vm.count(v)) fatal("No sort for variable " + v.first + ".");
    std::map<NVar, Sort> m;
    for (const auto& v : vs)
      if (!m.count(v)) m.emplace(v, inf.resolveSort(vm.at(v).sort));
    slot = std::move(m);
    return &*slot;
  }

 private:
  SortInference& inference() {
    if (!inf_) {
      inf_ = std::make_unique<SortInference>(sys_);
      inf_->run();
      vars_.resize(sys_.rules.size());
    }
    return *inf_;
  }

  // Equal rules share one entry: that of the last of them.
  std::size_t representative(std::size_t i) {
    if (last_.empty() && !sys_.rules.empty()) {
      std::map<const NRule*, std::size_t, RuleLess> lastOf;
      for (std::size_t k = 0; k < sys_.rules.size(); ++k) lastOf.insert_or_assign(&sys_.rules[k], k);
      last_.resize(sys_.rules.size());
      for (std::size_t k = 0; k < sys_.rules.size(); ++k) last_[k] = lastOf.find(&sys_.rules[k])->second;
    }
    return last_[i];
  }

  NLCTRS sys_;
  std::unique_ptr<SortInference> inf_;
  std::map<NFun, std::optional<SortSignature>> funs_;
  std::vector<std::optional<std::map<NVar, Sort>>> vars_;
  std::vector<std::size_t> last_;
};

}  // namespace

SortedLCTRS deriveTypes(NLCTRS system) { return SortedLCTRS(std::make_unique<InferredSorts>(std::move(system))); }

}  // namespace varnu
