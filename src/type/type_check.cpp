/*
 * Checks the sorts of rules with one template checker that walks both sides and each guard term
 * against the sort expected at each position. A view type decides how the walk reads the rule:
 * PlainView reads a rule already converted, and LazyView converts source nodes through a
 * RuleConversion as the walk reaches them, assembling the converted rule on its way. Render turns
 * symbols, terms and rules into S-expression text for failure messages. The public typeCheck entry
 * points take the plain path when every rule is already converted and the lazy one otherwise.
 */
#include "type/type_check.hpp"

#include <array>
#include <deque>
#include <span>
#include <vector>

#include "utils/fatal.hpp"

namespace varnu {

namespace {

using ValueCheck = std::function<bool(const FId&)>;
using ValueSort = std::function<std::optional<Sort>(const FId&)>;

// The argument sorts a symbol takes. User symbols and both equalities read them from their
// signature, and/=> take two Booleans, not takes one, and true takes none. The lists are static,
// so the returned reference stays valid.
const std::vector<Sort>& argSorts(const FId& f) {
  static const std::vector<Sort> two{boolSort(), boolSort()};
  static const std::vector<Sort> one{boolSort()};
  static const std::vector<Sort> none;
  switch (f.kind()) {
    case FIdKind::FId:
    case FIdKind::ConsEq:
    case FIdKind::Eq: return f.signature().args;
    case FIdKind::Conj:
    case FIdKind::Imp: return two;
    case FIdKind::Neg: return one;
    case FIdKind::Top: break;
  }
  return none;
}

// Message texts: the S-expression rendering with the caller's name texts.
class Render {
 public:
  Render(const SymbolText& ft, const VariableText& vt) : ft_(ft), vt_(vt) {}

  void symbol(std::string& out, const FId& f) const {
    switch (f.kind()) {
      case FIdKind::FId: out += ft_(f.name()); break;
      case FIdKind::ConsEq: out += "\u2248"; break;
      case FIdKind::Eq: out += "="; break;
      case FIdKind::Conj: out += "and"; break;
      case FIdKind::Top: out += "true"; break;
      case FIdKind::Neg: out += "not"; break;
      case FIdKind::Imp: out += "=>"; break;
    }
  }

  // Fresh variables print as ?fresh_ and their number, named ones through the caller's text.
  // Constants print bare, and other applications in parentheses, e.g. (f x 0).
  void term(std::string& out, const STerm& t) const {
    if (t.isVar()) {
      const VId& x = t.var();
      if (x.isFresh())
        out += "?fresh_" + std::to_string(x.number());
      else
        out += vt_(x.name());
      return;
    }
    if (t.arity() == 0) {
      symbol(out, t.root());
      return;
    }
    out += '(';
    symbol(out, t.root());
    for (const auto& a : t.args()) {
      out += ' ';
      term(out, a);
    }
    out += ')';
  }

  // A single guard term is printed bare and several are printed as one conjunction, e.g. l -> r
  // [(and g1 g2)].
  void rule(std::string& out, const SortedRule& r) const {
    term(out, r.rule.lhs);
    out += " -> ";
    term(out, r.rule.rhs);
    const auto& g = r.guard;
    if (g.empty()) return;
    out += " [";
    if (g.size() == 1) {
      term(out, g[0]);
    } else {
      out += "(and";
      for (const auto& t : g) {
        out += ' ';
        term(out, t);
      }
      out += ')';
    }
    out += ']';
  }

 private:
  const SymbolText& ft_;
  const VariableText& vt_;
};

// A rule of a finished sorted system.
struct PlainView {
  using T = STerm;
  // No output slots are passed to check, so no terms are made and finish does nothing; a
  // variable's term is its own node.
  static constexpr bool builds = false;
  const SortedRule* r;

  const STerm& lhs() const { return r->rule.lhs; }
  const STerm& rhs() const { return r->rule.rhs; }
  const Guard<FId, VId>& guard() const { return r->guard; }
  const VId& varAt(const STerm& t) const { return t.var(); }
  const STerm& varTerm(const STerm& t) const { return t; }
  const FId& symAt(const STerm& t) const { return t.root(); }
  STerm full(const STerm& t) const { return t; }
  const SortedRule& fullRule() const { return *r; }
  void finish(SortedRule) const {}
};

// A rule converted node by node as the check reaches it; the check builds
// the converted terms on its way.
struct LazyView {
  using T = NTerm;
  // Each accessor asks the conversion, which converts that node and runs its conversion checks;
  // finish hands the assembled rule back through setRule.
  static constexpr bool builds = true;
  RuleConversion* c;

  const NTerm& lhs() const { return c->source().rule.lhs; }
  const NTerm& rhs() const { return c->source().rule.rhs; }
  const Guard<NFun, NVar>& guard() const { return c->source().guard; }
  const VId& varAt(const NTerm& t) const { return c->variableAt(t); }
  const STerm& varTerm(const NTerm& t) const { return c->variableTermRef(t); }
  const FId& symAt(const NTerm& t) const { return c->symbolAt(t); }
  STerm full(const NTerm& t) const { return c->termAt(t); }
  const SortedRule& fullRule() const { return c->rule(); }
  void finish(SortedRule r) const { c->setRule(std::move(r)); }
};

template <class View>
class Checker {
  using T = typename View::T;

 public:
  Checker(const View& v, const Render& render, const ValueCheck& vc, const ValueSort& vs)
      : v_(v), render_(render), valueCheck_(vc), valueSort_(vs) {}

  bool checkRule() {
    const T& l = v_.lhs();
    const T& r = v_.rhs();
    Sort ls = rootSort(l);
    Sort rs = rootSort(r);
    // Differing root sorts are the only outcome that returns false, and nothing below the roots is
    // visited then; every other defect ends in fatal.
    if (!(ls == rs)) return false;
    STerm lt, rt;
    // Only a building view needs output slots: one per guard term, so each check writes its own
    // converted term.
    Guard<FId, VId> gs(View::builds ? v_.guard().size() : 0);
    check(ls, l, View::builds ? &lt : nullptr);
    check(rs, r, View::builds ? &rt : nullptr);
    std::size_t i = 0;
    for (const auto& g : v_.guard()) {
      check(boolSort(), g, View::builds ? &gs[i] : nullptr);
      ++i;
    }
    if constexpr (View::builds) v_.finish(createRule(std::move(lt), std::move(rt), std::move(gs)));
    return true;
  }

  // `out`, when given, receives the converted term. The sort found is
  // returned by pointer, to `e`, to a sort of the term's identifiers or to
  // one kept by the checker, so that no sort is copied per node.
  const Sort* check(const Sort& e, const T& t, STerm* out) {
    if (t.isVar()) {
      const STerm& x = v_.varTerm(t);
      const Sort* s = compatible(e, x.var().sort());
      // A variable must fit the expected sort with its declared sort.
      if (!s) failAt(t);
      if (out) *out = x;
      return s;
    }
    const FId& f = v_.symAt(t);
    const std::size_t k = t.arity();
    // A constant that passes the value test gets its sort from valueSort. The sort comes by value,
    // so keep stores it and the returned pointer stays valid.
    if (k == 0 && valueCheck_(f)) {
      if (!argSorts(f).empty()) wrongCount(f);
      std::optional<Sort> vs = valueSort_(f);
      if (!vs) fatal("While type checking cannot find sort of value.");
      const Sort* s = compatible(e, keep(std::move(*vs)));
      if (!s) failAt(t);
      if (out) *out = STerm::Fun(f);
      return s;
    }
    const std::vector<Sort>& as = argSorts(f);
    if (k != as.size()) wrongCount(f);
    const Sort& r = getFIdOutSort(f);
    // The converted arguments, when wanted; most symbols have few.
    std::array<STerm, 4> small;
    // Up to four converted arguments sit in the array; the vector is sized only when output is
    // wanted and there are more. With no output the span is empty and kid gives nullptr.
    std::vector<STerm> big;
    if (out && k > small.size()) big.resize(k);
    std::span<STerm> kids(k > small.size() ? big.data() : small.data(), out ? k : 0);
    auto kid = [&](std::size_t i) { return out ? &kids[i] : nullptr; };
    const Sort* result;
    // Checking the result sort before the arguments makes a mismatch name the whole application
    // rather than one of its arguments.
    if (!isPolySort(r)) {
      // The result is compared before the arguments are visited.
      result = compatible(e, r);
      if (!result) failAt(t);
      for (std::size_t i = 0; i < k; ++i) check(as[i], t.arg(i), kid(i));
    } else {
      // With a parameter result every argument is checked first, and the sorts found are
      // collected. The first argument declared with the parameter fixes it; for (Bool, A, A) -> A
      // applied to (b, 1, x) with x Real, A becomes Int, x is accepted because Int and Real fit
      // each other, and the result is checked as Int.
      std::array<const Sort*, 4> fewFound;
      std::vector<const Sort*> manyFound;
      if (k > fewFound.size()) manyFound.resize(k);
      const Sort** found = k > fewFound.size() ? manyFound.data() : fewFound.data();
      for (std::size_t i = 0; i < k; ++i) found[i] = check(as[i], t.arg(i), kid(i));
      std::size_t first = 0;
      while (first < k && !(as[first] == r)) ++first;
      // If no argument is declared with the parameter, the result sort cannot be fixed.
      if (first == k) fatal("Polymorphic sort was not assigned a specific sort.");
      const Sort& assigned = *found[first];
      // The parameter stands for one sort: the other arguments declared with
      // it, and the position the term stands in, must accept that sort.
      for (std::size_t i = first + 1; i < k; ++i)
        if (as[i] == r && !compatible(assigned, *found[i])) failAt(t.arg(i));
      result = compatible(e, assigned);
      if (!result) failAt(t);
    }
    if (out) *out = STerm::Fun(f, std::move(kids));
    return result;
  }

 private:
  // The variable's own sort or the symbol's output sort, read without visiting any arguments.
  Sort rootSort(const T& t) { return t.isVar() ? v_.varAt(t).sort() : getFIdOutSort(v_.symAt(t)); }

  [[noreturn]] void wrongCount(const FId& f) {
    std::string msg = "Wrong number of arguments for function symbol ";
    render_.symbol(msg, f);
    fatal(msg);
  }

  [[noreturn]] void failAt(const T& t) {
    // The failing subterm and the whole rule are converted in full for the message; with the lazy
    // view, that converts whatever the walk had not reached.
    STerm st = v_.full(t);
    const SortedRule& rule = v_.fullRule();
    std::string msg = "Type checking failed at term ";
    render_.term(msg, st);
    msg += " in rule ";
    render_.rule(msg, rule);
    fatal(msg);
  }

  // numericCompatible without copies: the sort the term then has, or
  // nullptr when it does not fit.
  static const Sort* compatible(const Sort& e, const Sort& a) {
    // The same rules as numericCompatible, but with pointers: a parameter yields the other side,
    // an Int/Real pair yields the static Real, and otherwise e is returned when the names are
    // equal. Only names are compared.
    if (isPolySort(e)) return &a;
    if (isPolySort(a)) return &e;
    if ((e.name == "Int" && a.name == "Real") || (e.name == "Real" && a.name == "Int")) return &realSort();
    return e.name == a.name ? &e : nullptr;
  }
  static const Sort& realSort() {
    static const Sort real = sort("Real");
    return real;
  }
  // Value sorts come by value; they are kept while the check runs.
  const Sort& keep(Sort s) {
    // A linear scan reuses an equal sort. A deque keeps earlier references valid while new sorts
    // are appended.
    for (const Sort& k : kept_)
      if (k == s) return k;
    return kept_.emplace_back(std::move(s));
  }

  const View& v_;
  const Render& render_;
  const ValueCheck& valueCheck_;
  const ValueSort& valueSort_;
  std::deque<Sort> kept_;
};

bool checkRules(const Render& render, const std::vector<SortedRule>& rules, const ValueCheck& vc,
                const ValueSort& vs) {
  // Stops at the first rule whose two sides differ in root sort.
  for (const auto& r : rules) {
    PlainView v{&r};
    if (!Checker<PlainView>(v, render, vc, vs).checkRule()) return false;
  }
  return true;
}

}  // namespace

// Returns sorts by value, e.g. (Int, Real) gives (Real, true) and (Int, Bool) gives (Int, false).
std::pair<Sort, bool> numericCompatible(const Sort& e, const Sort& a) {
  if (isPolySort(e)) return {a, true};
  if (isPolySort(a)) return {e, true};
  if ((e.name == "Int" && a.name == "Real") || (e.name == "Real" && a.name == "Int")) return {sort("Real"), true};
  return {e, e.name == a.name};
}

bool typeCheck(const SymbolText& symbolText, const VariableText& variableText, const LCTRS<FId, VId>& system) {
  Render render(symbolText, variableText);
  return checkRules(render, system.rules, system.valueCheck, system.valueSort);
}

bool typeCheck(const SymbolText& symbolText, const VariableText& variableText, const SortedLCTRS& system) {
  Render render(symbolText, variableText);
  // Otherwise rules are converted in order while being checked, so the first conversion error
  // surfaces at the node where the walk meets it.
  if (system.rulesDone()) return checkRules(render, system.rules(), system.valueCheck(), system.valueSort());
  for (std::size_t i = 0; i < system.ruleCount(); ++i) {
    LazyView v{&system.conversion(i)};
    if (!Checker<LazyView>(v, render, system.valueCheck(), system.valueSort()).checkRule()) return false;
  }
  return true;
}

// The rule serves only the failure message. No converted term is built, and the sort found is
// returned as a copy.
Sort checkTermSort(const SymbolText& symbolText, const VariableText& variableText, const ValueCheck& valueCheck,
                   const ValueSort& valueSort, const SortedRule& rule, const Sort& expected, const STerm& t) {
  Render render(symbolText, variableText);
  PlainView v{&rule};
  return *Checker<PlainView>(v, render, valueCheck, valueSort).check(expected, t, nullptr);
}

}  // namespace varnu
