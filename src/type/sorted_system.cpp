#include "type/sorted_system.hpp"

#include <string>
#include <utility>

#include "utils/fatal.hpp"

namespace varnu {

namespace {

bool arityIs(int64_t n, std::size_t k) { return n >= 0 && static_cast<uint64_t>(n) == k; }

// The fields of a given name-keyed system.
class GivenSorts final : public SortSource {
 public:
  explicit GivenSorts(NLCTRS sys) : sys_(std::move(sys)) {}
  const NLCTRS& system() const override { return sys_; }
  const std::optional<SortSignature>* funsEntry(const NFun& key) override {
    auto it = sys_.funs.find(key);
    return it == sys_.funs.end() ? nullptr : &it->second;
  }
  std::vector<NFun> funsKeys() override {
    std::vector<NFun> keys;
    keys.reserve(sys_.funs.size());
    for (const auto& [k, sig] : sys_.funs) keys.push_back(k);
    return keys;
  }
  const std::map<NVar, Sort>* ruleVarSorts(std::size_t i) override {
    auto it = sys_.ruleVars.find(sys_.rules[i]);
    return it == sys_.ruleVars.end() ? nullptr : &it->second;
  }

 private:
  NLCTRS sys_;
};

// Signatures borrowed from the caller, for converting a single term.
class BorrowedSorts final : public SortSource {
 public:
  explicit BorrowedSorts(const std::map<NFun, std::optional<SortSignature>>& funs) : funs_(funs) {}
  const NLCTRS& system() const override { return empty_; }
  const std::optional<SortSignature>* funsEntry(const NFun& key) override {
    auto it = funs_.find(key);
    return it == funs_.end() ? nullptr : &it->second;
  }
  std::vector<NFun> funsKeys() override { return {}; }
  const std::map<NVar, Sort>* ruleVarSorts(std::size_t) override { return nullptr; }

 private:
  const std::map<NFun, std::optional<SortSignature>>& funs_;
  NLCTRS empty_;
};

void attach(detail::SortedState& st, SortSource& src) {
  const NLCTRS& sys = src.system();
  st.source = &src;
  st.rules = &sys.rules;
  st.logicFuns = &sys.logicFuns;
  st.valueCheck = &sys.valueCheck;
  st.valueSort = &sys.valueSort;
  st.theorySorts = std::set<Sort>(sys.theorySorts.begin(), sys.theorySorts.end());
}

}  // namespace

// ---------------------------------------------------------------------------
// One rule

RuleConversion::RuleConversion(detail::SortedState& sys, const NRule& src,
                               std::function<const std::map<NVar, Sort>*()> varSorts)
    : sys_(&sys), src_(&src), varSortsFn_(std::move(varSorts)) {}

const FId& RuleConversion::symbolAt(const NTerm& t) {
  if (!ahead_.empty()) {
    auto it = ahead_.find(t.node());
    if (it != ahead_.end()) return it->second;
  }
  return convertSymbol(t);
}

const Sort& RuleConversion::argumentRootSort(const NTerm& t) {
  if (t.isVar()) return convertVar(t.var()).sort();
  auto it = ahead_.find(t.node());
  if (it == ahead_.end()) {
    const FId& f = convertSymbol(t);
    it = ahead_.emplace(t.node(), f).first;
  }
  return getFIdOutSort(it->second);
}

const VId& RuleConversion::convertVar(const NVar& v) {
  auto known = vids_.find(v);
  if (known != vids_.end()) return known->second;
  if (!varSortsRead_) {
    varSorts_ = varSortsFn_();
    varSortsRead_ = true;
  }
  if (!varSorts_) fatal("No sorts for rule in sorting an LCTRS.");
  auto it = varSorts_->find(v);
  if (it == varSorts_->end()) fatal("Sort for variable missing: " + v.first);
  return vids_.emplace(v, VId::vId(v, it->second)).first->second;
}

const FId& RuleConversion::convertSymbol(const NTerm& t) {
  const NFun& key = t.root();
  const std::string& name = key.first;
  const int64_t n = key.second;
  const std::size_t k = t.arity();
  // Node-based map: the entry survives insertions made for the arguments.
  auto& kc = sys_->keys[key];

  if (k == 0) {
    if (kc.value < 0) kc.value = (*sys_->valueCheck)(key) ? 1 : 0;
    if (kc.value == 1) {
      if (!kc.valueId) {
        if (n != 0) fatal("Value " + name + " has arguments!");
        std::optional<Sort> s = (*sys_->valueSort)(key);
        if (!s) fatal("While sorting cannot find sort of value.");
        kc.valueId = FId::fId(name, SortSignature{{}, *s}, FSymbolType::Logic);
      }
      return *kc.valueId;
    }
  }

  if (!arityIs(n, k)) fatal("Function Symbol " + name + " is applied to the wrong number of arguments!");

  if (kc.logic < 0) kc.logic = sys_->logicFuns->count(key) ? 1 : 0;
  if (kc.logic == 1) {
    if (!kc.logicId) {
      const SortSignature& sig = sys_->logicFuns->find(key)->second.first;
      if (!arityIs(n, sig.args.size())) fatal("Mismatch between arity and sort of symbol " + name);
      kc.logicId = FId::fId(name, sig, FSymbolType::Logic);
    }
    for (const auto& a : t.args())
      if (!sys_->theorySorts.count(argumentRootSort(a)))
        fatal("Arguments of " + name + " are only allowed to have sorts in the theory.");
    return *kc.logicId;
  }

  if (!kc.userId) {
    const std::optional<SortSignature>* entry = sys_->source->funsEntry(key);
    if (!entry) fatal("Sort for function symbol missing: " + name);
    if (!*entry) fatal("LCTRS must be fully sorted. Sort missing for: " + name);
    if (!arityIs(n, (*entry)->args.size())) fatal("Arity and sort mismatch for symbol " + name);
    kc.userId = FId::fId(name, **entry, FSymbolType::Standard);
  }
  return *kc.userId;
}

STerm RuleConversion::termAt(const NTerm& t) {
  if (t.isVar()) return STerm::Var(convertVar(t.var()));
  const FId& f = symbolAt(t);
  std::vector<STerm> args;
  args.reserve(t.arity());
  for (const auto& a : t.args()) args.push_back(termAt(a));
  return STerm::Fun(f, std::move(args));
}

const SortedRule& RuleConversion::rule() {
  if (!rule_) {
    STerm l = termAt(src_->rule.lhs);
    STerm r = termAt(src_->rule.rhs);
    Guard<FId, VId> g;
    g.reserve(src_->guard.size());
    for (const auto& t : src_->guard) g.push_back(termAt(t));
    setRule(createRule(std::move(l), std::move(r), std::move(g)));
  }
  return *rule_;
}

void RuleConversion::setRule(SortedRule r) {
  rule_ = std::move(r);
  ahead_.clear();
}

// ---------------------------------------------------------------------------
// The whole system

RuleConversion& detail::SortedState::conversion(std::size_t i) {
  if (conversions.size() < rules->size()) conversions.resize(rules->size());
  auto& c = conversions[i];
  if (!c) {
    SortSource* src = source;
    c = std::make_unique<RuleConversion>(*this, (*rules)[i], [src, i] { return src->ruleVarSorts(i); });
  }
  return *c;
}

SortedLCTRS::SortedLCTRS(std::unique_ptr<SortSource> source) : st_(std::make_shared<detail::SortedState>()) {
  st_->owned = std::move(source);
  attach(*st_, *st_->owned);
  const NLCTRS& in = st_->owned->system();
  st_->out.logic = in.logic;
  st_->out.theorySorts = in.theorySorts;
  auto vc = in.valueCheck;
  st_->out.valueCheck = [vc](const FId& f) {
    if (f.isFId()) return vc(NFun{f.name(), 0});
    return f.kind() == FIdKind::Top;
  };
  auto vs = in.valueSort;
  st_->out.valueSort = [vs](const FId& f) -> std::optional<Sort> {
    if (f.isFId()) return vs(NFun{f.name(), 0});
    return std::nullopt;
  };
}

std::size_t SortedLCTRS::ruleCount() const { return st_->rules->size(); }
bool SortedLCTRS::rulesDone() const { return st_->rulesDone; }

RuleConversion& SortedLCTRS::conversion(std::size_t i) const { return st_->conversion(i); }

const SortedRule& SortedLCTRS::rule(std::size_t i) const {
  if (st_->rulesDone) return st_->out.rules[i];
  return st_->conversion(i).rule();
}

const std::vector<SortedRule>& SortedLCTRS::rules() const {
  auto& st = *st_;
  if (!st.rulesDone) {
    std::vector<SortedRule> rs;
    rs.reserve(st.rules->size());
    for (std::size_t i = 0; i < st.rules->size(); ++i) rs.push_back(st.conversion(i).rule());
    st.out.rules = std::move(rs);
    st.rulesDone = true;
    st.conversions.clear();  // the memo of the nodes is no longer needed
    st.conversions.shrink_to_fit();
  }
  return st.out.rules;
}

const std::map<FId, std::optional<SortSignature>>& SortedLCTRS::funs() const {
  auto& st = *st_;
  if (!st.funsDone) {
    std::map<FId, std::optional<SortSignature>> m;
    for (const NFun& key : st.source->funsKeys()) {
      const std::optional<SortSignature>* entry = st.source->funsEntry(key);
      if (!entry || !*entry) fatal("Sort missing for " + key.first);
      m.insert_or_assign(FId::fId(key.first, **entry, FSymbolType::Standard), *entry);
    }
    st.out.funs = std::move(m);
    st.funsDone = true;
  }
  return st.out.funs;
}

const std::map<FId, std::pair<SortSignature, std::optional<Prop>>>& SortedLCTRS::logicFuns() const {
  auto& st = *st_;
  if (!st.logicFunsDone) {
    std::map<FId, std::pair<SortSignature, std::optional<Prop>>> m;
    for (const auto& [key, entry] : *st.logicFuns)
      m.insert_or_assign(FId::fId(key.first, entry.first, FSymbolType::Logic), entry);
    st.out.logicFuns = std::move(m);
    st.logicFunsDone = true;
  }
  return st.out.logicFuns;
}

const std::function<bool(const FId&)>& SortedLCTRS::valueCheck() const { return st_->out.valueCheck; }
const std::function<std::optional<Sort>(const FId&)>& SortedLCTRS::valueSort() const { return st_->out.valueSort; }
const std::optional<Logic>& SortedLCTRS::logic() const { return st_->out.logic; }
const std::vector<Sort>& SortedLCTRS::theorySorts() const { return st_->out.theorySorts; }

const LCTRS<FId, VId>& SortedLCTRS::system() const {
  rules();
  funs();
  logicFuns();
  return st_->out;
}

SortedLCTRS sortLCTRS(NLCTRS system) { return SortedLCTRS(std::make_unique<GivenSorts>(std::move(system))); }

STerm sortTerm(const std::map<NFun, std::optional<SortSignature>>& funs, const LogicFunMap& logicFuns,
               const std::map<NVar, Sort>& varSorts, const std::function<bool(const NFun&)>& valueCheck,
               const std::function<std::optional<Sort>(const NFun&)>& valueSort, const std::vector<Sort>& theorySorts,
               const NTerm& t) {
  BorrowedSorts src(funs);
  detail::SortedState st;
  st.source = &src;
  st.logicFuns = &logicFuns;
  st.valueCheck = &valueCheck;
  st.valueSort = &valueSort;
  st.theorySorts = std::set<Sort>(theorySorts.begin(), theorySorts.end());
  NRule holder = createRule(t, t, Guard<NFun, NVar>{});
  RuleConversion conv(st, holder, [&varSorts] { return &varSorts; });
  return conv.termAt(t);
}

}  // namespace varnu
