/*
 * Turns a name-keyed system into a sorted one lazily: a RuleConversion converts each rule on first
 * request, and funs and logicFuns are built on first read. A SortSource supplies the system, the
 * user signatures and each rule's variable sorts. GivenSorts owns a whole system, while
 * BorrowedSorts wraps the caller's maps for one term. attach points the shared SortedState at the
 * source's fields. RuleConversion resolves each symbol to an FId through the per-key cache in
 * SortedState::keys, trying the value, logic and user cases in that order.
 */
#include "type/sorted_system.hpp"

#include <string>
#include <utility>

#include "utils/fatal.hpp"

namespace varnu {

namespace {

// A negative arity never matches, so the unsigned comparison only sees n >= 0.
bool arityIs(int64_t n, std::size_t k) { return n >= 0 && static_cast<uint64_t>(n) == k; }

// Variable sorts from a map keyed by name.
class MapVarSorts final : public RuleVarSorts {
 public:
  // Ids follow the map's key order, because addName runs once per entry. The stored pointers refer
  // into m, so m has to outlive this object.
  explicit MapVarSorts(const std::map<NVar, Sort>& m) {
    sorts_.reserve(m.size());
    for (const auto& [v, s] : m) {
      index_.addName(v);
      sorts_.push_back(&s);
    }
  }
  std::uint32_t find(const NTerm& t) override { return index_.find(t); }
  const Sort& sort(std::uint32_t id) const override { return *sorts_[id]; }
  std::size_t size() const override { return sorts_.size(); }

 private:
  VarIndex index_;
  std::vector<const Sort*> sorts_;
};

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
  RuleVarSorts* ruleVarSorts(std::size_t i) override {
    // The views vector is sized to the rule count lazily. A rule with no entry in ruleVars yields
    // nullptr every time, and convertVar turns that into a fatal error only when a variable is
    // actually met.
    if (views_.size() < sys_.rules.size()) views_.resize(sys_.rules.size());
    if (!views_[i]) {
      auto it = sys_.ruleVars.find(sys_.rules[i]);
      if (it == sys_.ruleVars.end()) return nullptr;
      views_[i] = std::make_unique<MapVarSorts>(it->second);
    }
    return views_[i].get();
  }

 private:
  NLCTRS sys_;
  std::vector<std::unique_ptr<MapVarSorts>> views_;
};

// Signatures borrowed from the caller, for converting a single term.
class BorrowedSorts final : public SortSource {
 public:
  // Keeps a reference to funs, so the caller's map must outlive this source; the variables are
  // indexed once, up front.
  BorrowedSorts(const std::map<NFun, std::optional<SortSignature>>& funs, const std::map<NVar, Sort>& vars)
      : funs_(funs), vars_(vars) {}
  const NLCTRS& system() const override { return empty_; }
  const std::optional<SortSignature>* funsEntry(const NFun& key) override {
    auto it = funs_.find(key);
    return it == funs_.end() ? nullptr : &it->second;
  }
  std::vector<NFun> funsKeys() override { return {}; }
  // Every rule index gets the same variables, since only a single term is converted.
  RuleVarSorts* ruleVarSorts(std::size_t) override { return &vars_; }

 private:
  const std::map<NFun, std::optional<SortSignature>>& funs_;
  MapVarSorts vars_;
  NLCTRS empty_;
};

// The state holds pointers into the source's system, so src must stay alive and in place while st
// is used.
void attach(detail::SortedState& st, SortSource& src) {
  const NLCTRS& sys = src.system();
  st.source = &src;
  st.rules = &sys.rules;
  st.logicFuns = &sys.logicFuns;
  st.valueCheck = &sys.valueCheck;
  st.valueSort = &sys.valueSort;
  st.theorySorts.assign(sys.theorySorts);
}

}  // namespace

// ---------------------------------------------------------------------------
// One rule

RuleConversion::RuleConversion(detail::SortedState& sys, const NRule& src, std::size_t index)
    : sys_(&sys), src_(&src), index_(index) {}

const FId& RuleConversion::symbolAt(const NTerm& t) {
  if (!ahead_.empty()) {
    // A symbol that argumentRootSort already converted for this node is reused rather than
    // converted a second time.
    if (const FId* const* f = ahead_.find(t.node())) return **f;
  }
  return convertSymbol(t);
}

const Sort& RuleConversion::argumentRootSort(const NTerm& t) {
  // A variable's sort is the one convertVar attached. Otherwise the symbol is converted now and
  // remembered by node, so that termAt does not repeat the work.
  if (t.isVar()) return varTerms_[convertVar(t)].var().sort();
  const FId* f;
  if (const FId* const* known = ahead_.find(t.node())) {
    f = *known;
  } else {
    f = &convertSymbol(t);
    ahead_.insert(t.node(), f);
  }
  return getFIdOutSort(*f);
}

std::uint32_t RuleConversion::convertVar(const NTerm& t) {
  // Variable sorts are fetched once per rule. varTerms_ gets one slot per variable id, filled on
  // first occurrence, so repeated occurrences share one STerm.
  if (!varSortsRead_) {
    varSorts_ = sys_->source->ruleVarSorts(index_);
    varSortsRead_ = true;
    if (varSorts_) varTerms_.resize(varSorts_->size());
  }
  if (!varSorts_) fatal("No sorts for rule in sorting an LCTRS.");
  const std::uint32_t id = varSorts_->find(t);
  if (id == RuleVarSorts::npos) fatal("Sort for variable missing: " + t.var().first);
  STerm& v = varTerms_[id];
  if (!v.valid()) v = STerm::Var(VId::vId(t.var(), varSorts_->sort(id)));
  return id;
}

const FId& RuleConversion::convertSymbol(const NTerm& t) {
  const NFun& key = t.root();
  const std::string& name = key.first;
  const int64_t n = key.second;
  const std::size_t k = t.arity();
  // Node-based map: the entry survives insertions made for the arguments.
  // Runs of one symbol are common, so the last entry is tried first.
  detail::SortedState& st = *sys_;
  // When converting f(f(x)), the map lookup for f happens once, and the inner f matches lastKey
  // and skips it. try_emplace leaves an existing entry untouched.
  if (!st.lastConv || st.lastKey->second != key.second || st.lastKey->first != key.first) {
    auto it = st.keys.try_emplace(key).first;
    st.lastKey = &it->first;
    st.lastConv = &it->second;
  }
  auto& kc = *st.lastConv;

  // Only nullary applications can be values. The value test is cached in kc.value, where a
  // negative value means not asked yet.
  if (k == 0) {
    if (kc.value < 0) kc.value = (*sys_->valueCheck)(key) ? 1 : 0;
    if (kc.value == 1) {
      if (!kc.valueId) {
        // The key's arity must be 0 for a value, since it is applied to no arguments.
        if (n != 0) fatal("Value " + name + " has arguments!");
        std::optional<Sort> s = (*sys_->valueSort)(key);
        if (!s) fatal("While sorting cannot find sort of value.");
        kc.valueId = FId::fId(name, SortSignature{{}, *s}, FSymbolType::Logic);
      }
      return *kc.valueId;
    }
  }

  // From here on, the key's arity must equal the argument count; key ("f", 2) applied to one
  // argument stops here.
  if (!arityIs(n, k)) fatal("Function Symbol " + name + " is applied to the wrong number of arguments!");

  // Logic symbols are checked before user signatures, and their identifier is built once from the
  // logic signature.
  if (kc.logic < 0) kc.logic = sys_->logicFuns->count(key) ? 1 : 0;
  if (kc.logic == 1) {
    if (!kc.logicId) {
      const SortSignature& sig = sys_->logicFuns->find(key)->second.first;
      if (!arityIs(n, sig.args.size())) fatal("Mismatch between arity and sort of symbol " + name);
      kc.logicId = FId::fId(name, sig, FSymbolType::Logic);
    }
    // Each argument's root sort must be a theory sort. Argument symbols are converted ahead here,
    // and symbolAt reuses them later.
    for (const auto& a : t.args())
      if (!sys_->theorySorts.contains(argumentRootSort(a)))
        fatal("Arguments of " + name + " are only allowed to have sorts in the theory.");
    return *kc.logicId;
  }

  // The messages tell an unknown symbol (no entry) apart from a known but unsorted one (an entry
  // with no signature).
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
  if (t.isVar()) return variableTermAt(t);
  const FId& f = symbolAt(t);
  std::vector<STerm> args;
  args.reserve(t.arity());
  for (const auto& a : t.args()) args.push_back(termAt(a));
  return STerm::Fun(f, std::move(args));
}

// Built once and cached; the lhs, rhs and guard share this conversion's variable slots and ahead
// memo.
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
  // The node memo is only needed while the rule is being built, so it is dropped once the rule
  // exists.
  ahead_.clear();
}

// ---------------------------------------------------------------------------
// The whole system

RuleConversion& detail::SortedState::conversion(std::size_t i) {
  // The vector is sized to the rule count on first use; each conversion is created when its rule
  // is first requested.
  if (conversions.size() < rules->size()) conversions.resize(rules->size());
  auto& c = conversions[i];
  if (!c) {
    c = std::make_unique<RuleConversion>(*this, (*rules)[i], i);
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
    // Named symbols are checked under arity 0, the arity that value keys carry. Other identifiers
    // count as values only when their kind is Top.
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
  // Once rules() has run, the conversions are gone, so the stored rules are read directly.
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
    // Every key must have a signature by now. Reusing the identifier made during rule conversion
    // keeps the map keys identical to the identifiers inside the rules.
    for (const NFun& key : st.source->funsKeys()) {
      const std::optional<SortSignature>* entry = st.source->funsEntry(key);
      if (!entry || !*entry) fatal("Sort missing for " + key.first);
      // A symbol the rules use already has its identifier.
      auto kc = st.keys.find(key);
      if (kc != st.keys.end() && kc->second.userId)
        m.insert_or_assign(*kc->second.userId, *entry);
      else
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
  // Forces all three lazy parts, so out is complete before it is returned.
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
  // The state lives on the stack, and st.rules is not set. Only termAt is used on this conversion,
  // and holder exists only to give it a rule to refer to.
  BorrowedSorts src(funs, varSorts);
  detail::SortedState st;
  st.source = &src;
  st.logicFuns = &logicFuns;
  st.valueCheck = &valueCheck;
  st.valueSort = &valueSort;
  st.theorySorts.assign(theorySorts);
  NRule holder = createRule(t, t, Guard<NFun, NVar>{});
  RuleConversion conv(st, holder, 0);
  return conv.termAt(t);
}

}  // namespace varnu
