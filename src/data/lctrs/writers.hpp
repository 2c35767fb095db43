#pragma once
// Text forms of a whole rewrite system: the debugging rendering
// "Signature = {...}" / "Rules = {...}", the ARI writer for sorted systems and
// the unsorted ARI writer used for converted WST systems. Names, sort names
// and the comment are copied verbatim.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "data/lctrs/lctrs.hpp"
#include "data/sexpr.hpp"
#include "utils/fatal.hpp"

namespace varnu {

template <class F, class V>
std::string lctrsToSExpr(const LCTRS<F, V>& sys) {
  std::string out = "Signature = {";
  bool first = true;
  for (const auto& [f, sig] : sys.funs) {
    if (!first) out += ", ";
    first = false;
    appendSExpr(out, f);
  }
  out += "}\nRules = {";
  for (std::size_t i = 0; i < sys.rules.size(); ++i) {
    if (i) out += ", ";
    appendSExpr(out, sys.rules[i]);
  }
  out += "}\n";
  return out;
}

namespace detail {
// A set of variables by their cached hash and equality, holding pointers to
// variables that outlive it; rules have hundreds of variables, and a tree
// set would compare their names over and over.
template <class V>
class VarSet {
 public:
  // False when an equal variable is in the set already.
  bool insert(const V* v) {
    if ((size_ + 1) * 2 > slots_.size()) grow();
    std::size_t i = v->hash() & mask_;
    for (; slots_[i]; i = (i + 1) & mask_)
      if (*slots_[i] == *v) return false;
    slots_[i] = v;
    ++size_;
    return true;
  }
  void clear() {
    if (size_ == 0) return;
    std::fill(slots_.begin(), slots_.end(), nullptr);
    size_ = 0;
  }

 private:
  void grow() {
    std::vector<const V*> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, nullptr);
    mask_ = slots_.size() - 1;
    for (const V* v : old) {
      if (!v) continue;
      std::size_t i = v->hash() & mask_;
      while (slots_[i]) i = (i + 1) & mask_;
      slots_[i] = v;
    }
  }
  std::vector<const V*> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

// The length of the text appendSExpr gives, for reserving room before a
// large text is written; a wrong answer would cost only speed.
inline std::size_t textSize(const std::string& s) { return s.size(); }
inline std::size_t decimalSize(int64_t n) {
  std::size_t k = n < 0 ? 2 : 1;
  for (uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n); u >= 10; u /= 10) ++k;
  return k;
}
inline std::size_t textSize(const std::pair<std::string, int64_t>& p) {
  return p.first.size() + 1 + decimalSize(p.second);
}
template <class N>
std::size_t textSize(const VIdT<N>& v) {
  return v.isFresh() ? 7 + decimalSize(v.number()) : textSize(v.name());
}
template <class N>
std::size_t textSize(const FIdT<N>& f) {
  switch (f.kind()) {
    case FIdKind::FId: return textSize(f.name());
    case FIdKind::ConsEq: return 3;
    case FIdKind::Eq: return 1;
    case FIdKind::Conj: return 3;
    case FIdKind::Top: return 4;
    case FIdKind::Neg: return 3;
    case FIdKind::Imp: return 2;
  }
  return 0;
}
template <class F, class V>
std::size_t textSize(const Term<F, V>& t) {
  std::size_t n = 0;
  std::vector<const Term<F, V>*> stack{&t};
  while (!stack.empty()) {
    const Term<F, V>* s = stack.back();
    stack.pop_back();
    if (s->isVar()) {
      n += textSize(s->var());
      continue;
    }
    n += textSize(s->root());
    if (s->arity() == 0) continue;
    n += 2 + s->arity();  // the parentheses and a blank before each argument
    for (const auto& a : s->args()) stack.push_back(&a);
  }
  return n;
}

inline void ariHead(std::string& out, const std::optional<std::string>& comment, std::optional<Logic> logic) {
  if (comment) {
    out += "(meta-info (comment \"";
    out += *comment;
    out += "\"))";
  }
  out += "\n(format LCTRS";
  if (logic) {
    out += " :logic ";
    out += logicName(*logic);
  }
  out += ")\n";
}

template <class F, class V>
void ariGuard(std::string& out, const Guard<F, V>& g) {
  if (g.size() == 1) {
    out += " :guard ";
    appendSExpr(out, g[0]);
  } else if (g.size() >= 2) {
    out += " :guard (and";
    for (const auto& t : g) {
      out += ' ';
      appendSExpr(out, t);
    }
    out += ')';
  }
}
}  // namespace detail

// ARI text of a sorted system: header, one declaration per user symbol (the
// signature the identifier carries), then the rules with their variables.
template <class FN, class VN>
std::string toAriString(const std::optional<std::string>& comment, const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  using V = VIdT<VN>;
  // Each rule's variables once, in the order of first occurrence: rule i
  // has kept[keptEnd[i-1] .. keptEnd[i]).
  std::vector<const V*> kept;
  std::vector<std::size_t> keptEnd;
  keptEnd.reserve(sys.rules.size());
  detail::VarSet<V> seen;
  // Large systems render to megabytes: the text's length is estimated
  // first, so that it is written without repeated doubling.
  std::size_t estimate = 256;
  for (const auto& [f, unused] : sys.funs) {
    (void)unused;
    if (!f.isFId()) continue;
    estimate += 32 + detail::textSize(f.name()) + f.signature().result.name.size();
    for (const auto& a : f.signature().args) estimate += 1 + a.name.size();
  }
  for (const auto& r : sys.rules) {
    seen.clear();
    const std::size_t begin = kept.size();
    auto keep = [&](const auto& x) {
      if (seen.insert(&x.var())) kept.push_back(&x.var());
    };
    forEachVarNode(r.rule.lhs, keep);
    forEachVarNode(r.rule.rhs, keep);
    for (const auto& g : r.guard) forEachVarNode(g, keep);
    keptEnd.push_back(kept.size());
    estimate += 32 + detail::textSize(r.rule.lhs) + detail::textSize(r.rule.rhs);
    for (const auto& g : r.guard) estimate += 1 + detail::textSize(g);
    for (std::size_t i = begin; i < kept.size(); ++i)
      estimate += 4 + detail::textSize(*kept[i]) + kept[i]->sort().name.size();
  }
  std::string out;
  out.reserve(estimate);
  detail::ariHead(out, comment, sys.logic);
  for (const auto& [f, unused] : sys.funs) {
    (void)unused;
    if (!f.isFId() || f.type() != FSymbolType::Standard) continue;
    const SortSignature& sig = f.signature();
    out += "(fun ";
    appendSExpr(out, f.name());
    out += ' ';
    out += std::to_string(sig.args.size());
    out += " :sort (";
    for (const auto& s : sig.args) {
      out += s.name;
      out += ' ';
    }
    out += sig.result.name;
    out += "))\n";
  }
  out += '\n';
  for (std::size_t k = 0; k < sys.rules.size(); ++k) {
    const auto& r = sys.rules[k];
    out += "(rule ";
    appendSExpr(out, r.rule.lhs);
    out += ' ';
    appendSExpr(out, r.rule.rhs);
    if (!(r.guard.size() == 1 && r.guard[0] == top<FN, V>())) detail::ariGuard(out, r.guard);
    const V* const* vs = kept.data() + (k ? keptEnd[k - 1] : 0);
    const std::size_t n = keptEnd[k] - (k ? keptEnd[k - 1] : 0);
    if (n == 1) {
      out += " :vars ((";
      appendSExpr(out, *vs[0]);
      out += ' ';
      out += vs[0]->sort().name;
      out += "))";
    } else if (n >= 2) {
      out += " :vars (";
      for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ' ';
        out += '(';
        appendSExpr(out, *vs[i]);
        out += ' ';
        out += vs[i]->sort().name;
        out += ')';
      }
      out += ')';
    }
    out += ")\n";
  }
  return out;
}

// ARI text of an unsorted system: declarations from the signatures stored in
// `funs`, rules without variable sorts, every guard term written.
template <class F, class V>
std::string toAriUnsortedString(const std::optional<std::string>& comment, const LCTRS<F, V>& sys) {
  std::string out;
  detail::ariHead(out, comment, sys.logic);
  for (const auto& [f, sig] : sys.funs) {
    if (!sig) fatal("Arity of function symbol is missing for printinf an unsorted LCTRS.");
    out += "(fun ";
    appendSExpr(out, f);
    out += ' ';
    out += std::to_string(sig->args.size());
    out += " :sort (";
    for (std::size_t i = 0; i < sig->args.size(); ++i) {
      if (i) out += ' ';
      out += sig->args[i].name;
    }
    out += ' ';
    out += sig->result.name;
    out += "))\n";
  }
  out += '\n';
  for (const auto& r : sys.rules) {
    out += "(rule ";
    appendSExpr(out, r.rule.lhs);
    out += ' ';
    appendSExpr(out, r.rule.rhs);
    detail::ariGuard(out, r.guard);
    out += ")\n";
  }
  return out;
}

}  // namespace varnu
