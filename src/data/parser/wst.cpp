#include "data/parser/wst.hpp"

#include <map>
#include <set>
#include <variant>
#include <vector>

#include "data/lctrs/writers.hpp"
#include "utils/fatal.hpp"
#include "utils/large_stack.hpp"

namespace varnu {

namespace {

using WstTerm = wst::WstTerm;

const char* const kWeakRules = "TRS has weak rules which are not supported for LCTRSs.";

enum class ConversionFailure { None, WeakRules, MissingArity };

// The outcome of a conversion that has not given up yet. On MissingArity,
// `system.funs` holds the declarations before `symbol` in key order, which is
// what the writer would have written before meeting it.
struct Conversion {
  ConversionFailure failure = ConversionFailure::None;
  std::string symbol;
  WstLCTRS system;
};

// Records f and its arity, then the arguments from the last to the first.
void recordArities(const WstTerm& side, std::map<std::string, std::size_t>& arity) {
  std::vector<const WstTerm*> stack{&side};
  while (!stack.empty()) {
    const WstTerm* t = stack.back();
    stack.pop_back();
    if (t->isVar()) continue;
    arity[t->root()] = t->arity();
    for (const auto& a : t->args()) stack.push_back(&a);  // the last argument is popped first
  }
}

std::map<std::string, std::size_t> arityMap(const std::vector<ConstrainedRule<std::string, std::string>>& rules,
                                            std::size_t distinctSymbols) {
  std::map<std::string, std::size_t> arity;
  for (const auto& r : rules)
    for (const WstTerm* side : {&r.rule.lhs, &r.rule.rhs}) {
      if (arity.size() == distinctSymbols) return arity;
      recordArities(*side, arity);
    }
  return arity;
}

Conversion convert(const std::optional<Sort>& given, const wst::Problem& problem) {
  Conversion c;
  if (!problem.rules.weakRules.empty()) {
    c.failure = ConversionFailure::WeakRules;
    return c;
  }
  const Sort chosen = given ? *given : sort("Unit");
  WstLCTRS& sys = c.system;

  const Guard<std::string, std::string> guard{WstTerm::Fun("true")};
  sys.rules.reserve(problem.rules.strictRules.size());
  for (const auto& r : problem.rules.strictRules) sys.rules.push_back(createRule(r.lhs, r.rhs, guard));

  const std::set<std::string> names(problem.symbols.begin(), problem.symbols.end());
  const std::map<std::string, std::size_t> arity = arityMap(sys.rules, names.size());
  for (const auto& name : names) {
    auto it = arity.find(name);
    if (it == arity.end()) {
      c.failure = ConversionFailure::MissingArity;
      c.symbol = name;
      return c;
    }
    sys.funs.emplace(name, SortSignature{std::vector<Sort>(it->second, chosen), chosen});
  }

  for (const auto& r : sys.rules) {
    auto& m = sys.ruleVars[r];
    for (auto& v : vars(r)) m.emplace(std::move(v), chosen);
  }
  return c;
}

std::string missingArityMessage(const std::string& symbol) {
  return "Cannot determine arity of symbol " + quotedName(symbol);
}

// Decodes one UTF-8 character at s[i], advancing i. A byte that starts no
// valid sequence stands for itself.
char32_t nextChar(std::string_view s, std::size_t& i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len <= 1 || i + len > s.size()) {
    ++i;
    return b;
  }
  char32_t cp = b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) {
      ++i;
      return b;
    }
    cp = (cp << 6) | (cb & 0x3F);
  }
  i += len;
  return cp;
}

}  // namespace

std::string quotedName(std::string_view name) {
  static const char* const kControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",
                                                "b",   "t",   "n",   "v",   "f",   "r",   "SO",  "SI",
                                                "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                                "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
  std::string out = "\"";
  // Set when the escape just written would absorb a following digit ("\955")
  // or a following 'H' ("\SO").
  bool afterNumber = false;
  bool afterSO = false;
  for (std::size_t i = 0; i < name.size();) {
    char32_t c = nextChar(name, i);
    if ((afterNumber && c >= '0' && c <= '9') || (afterSO && c == 'H')) out += "\\&";
    afterNumber = afterSO = false;
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 32) {
      out += '\\';
      out += kControlNames[c];
      afterSO = c == 14;
    } else if (c == 127) {
      out += "\\DEL";
    } else if (c > 127) {
      out += '\\';
      out += std::to_string(static_cast<unsigned long>(c));
      afterNumber = true;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

WstLCTRS wstToLCTRS(const std::optional<Sort>& sort, const wst::Problem& problem) {
  Conversion c = convert(sort, problem);
  switch (c.failure) {
    case ConversionFailure::WeakRules: fatal(kWeakRules);
    case ConversionFailure::MissingArity: fatal(missingArityMessage(c.symbol));
    case ConversionFailure::None: break;
  }
  return std::move(c.system);
}

std::string wstFileToAri(const std::string& path) {
  return withLargeStack([&]() -> std::string {
    wst::ReadResult read = wst::readProblemFile(path);
    if (const auto* e = std::get_if<wst::ProblemParseError>(&read)) fatal(wst::displayError(*e));
    const wst::Problem& problem = std::get<wst::Problem>(read);

    const std::string comment = "Transformed TRS " + path;
    Conversion c = convert(std::nullopt, problem);
    if (c.failure == ConversionFailure::None) return toAriUnsortedString(comment, c.system);

    // The text up to the failing point: the writer fails at the first
    // declaration (or, without symbols, at the first rule) for weak rules,
    // and at the symbol's own declaration for a missing arity.
    WstLCTRS before;
    if (c.failure == ConversionFailure::MissingArity) before.funs = c.system.funs;
    std::string text = toAriUnsortedString(comment, before);  // ends with the empty separator line
    const bool failsAtDeclaration = c.failure == ConversionFailure::MissingArity || !problem.symbols.empty();
    if (failsAtDeclaration) text.pop_back();
    writeOut(text);
    fatal(c.failure == ConversionFailure::WeakRules ? std::string(kWeakRules) : missingArityMessage(c.symbol));
  });
}

}  // namespace varnu
