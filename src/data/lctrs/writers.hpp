#pragma once
// Text forms of a whole rewrite system: the debugging rendering
// "Signature = {...}" / "Rules = {...}", the ARI writer for sorted systems and
// the unsorted ARI writer used for converted WST systems. Names, sort names
// and the comment are copied verbatim.
#include <optional>
#include <set>
#include <string>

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
  std::string out;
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
  for (const auto& r : sys.rules) {
    out += "(rule ";
    appendSExpr(out, r.rule.lhs);
    out += ' ';
    appendSExpr(out, r.rule.rhs);
    if (!(r.guard.size() == 1 && r.guard[0] == top<FN, V>())) detail::ariGuard(out, r.guard);
    // Each variable once, in the order of first occurrence.
    std::vector<V> all = vars(r);
    std::vector<const V*> kept;
    std::set<V> seen;
    for (const auto& v : all)
      if (seen.insert(v).second) kept.push_back(&v);
    if (kept.size() == 1) {
      out += " :vars ((";
      appendSExpr(out, *kept[0]);
      out += ' ';
      out += kept[0]->sort().name;
      out += "))";
    } else if (kept.size() >= 2) {
      out += " :vars (";
      for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) out += ' ';
        out += '(';
        appendSExpr(out, *kept[i]);
        out += ' ';
        out += kept[i]->sort().name;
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
