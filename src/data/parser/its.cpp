#include "data/parser/its.hpp"

#include <limits>

#include "data/parser/expression.hpp"
#include "data/parser/parser.hpp"
#include "data/parser/text_file.hpp"
#include "data/parser/theory_signature.hpp"
#include "data/parser/unicode.hpp"
#include "utils/fatal.hpp"

namespace varnu::its {

namespace {

constexpr std::string_view kLineComment = "(meta-info";

// A name runs up to white space proper (blank, tab, line feed, carriage
// return) or one of the punctuation characters; form feed, < > = & and the
// like belong to names.
bool isNameChar(char32_t c) {
  switch (c) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\r':
    case U'(':
    case U')':
    case U',':
    case U':':
    case U';':
    case U'[':
    case U']':
    case U'{':
    case U'}':
    case U'?':
    case U'*':
    case U'+':
    case U'-':
      return false;
    default:
      return true;
  }
}

// Words of the ARI reader that must not name anything here either.
bool isReservedName(std::string_view name) {
  return name == "comment" || name == "format" || name == "fun" || name == "rule";
}

SortSignature intSignature(int64_t arity) {
  return SortSignature{std::vector<Sort>(static_cast<std::size_t>(arity), sort("Int")), sort("Int")};
}

class ItsGrammar {
 public:
  ItsGrammar(Parser& p, ITSInput& st)
      : p_(p),
        st_(st),
        table_({
            {Op::prefix(tok("-"), [](ItsTerm a) { return ItsTerm::Fun(NFun{"-", 1}, {std::move(a)}); })},
            {Op::infixL(tok("*"), binary("*"))},
            {Op::infixL(tok("+"), binary("+")), Op::infixL(tok("-"), binary("-"))},
            {Op::infixN(tok(">="), binary(">=")), Op::infixN(tok("<="), binary("<=")),
             Op::infixN(tok(">"), binary(">")), Op::infixN(tok("<"), binary("<")), Op::infixN(tok("="), binary("="))},
            {Op::infixR(tok("&&"), binary("and"))},
        }) {}

  // White space, comments, the three sections; the caller tests the end.
  bool whole() { return space() && file(); }

 private:
  using Op = Operator<ItsTerm>;

  bool space() {
    p_.skipSpace(kLineComment);
    return true;
  }
  bool token(std::string_view t) { return p_.string(t) && space(); }
  std::function<bool()> tok(std::string_view t) {
    return [this, t] { return token(t); };
  }
  static std::function<ItsTerm(ItsTerm, ItsTerm)> binary(const char* name) {
    return [name](ItsTerm a, ItsTerm b) { return ItsTerm::Fun(NFun{name, 2}, {std::move(a), std::move(b)}); };
  }

  // ---- Names and variables -------------------------------------------

  // A name, without the layout behind it. An empty run fails without
  // consuming and expects nothing.
  bool identifier(std::string& out) {
    std::string_view run;
    if (!p_.takeWhile1(isNameChar, {}, &run)) return false;
    if (isReservedName(run)) throw FatalError{"wrong function identifier: " + std::string(run)};
    out.assign(run);
    return true;
  }

  NVar variableId(const std::string& name) {
    if (auto it = st_.transl.find(name); it != st_.transl.end()) return it->second;
    if (st_.counter == std::numeric_limits<int64_t>::max()) throw FatalError{"ITSParser: too many variables"};
    NVar v{name, st_.counter};
    ++st_.counter;
    st_.transl.emplace(name, v);
    return v;
  }

  // Enters a symbol of the system with its all-Int signature. The signature
  // depends on the arity alone, so an existing entry already holds it.
  void enterUserSymbol(const NFun& f) {
    if (st_.funs.find(f) == st_.funs.end()) st_.funs.emplace(f, intSignature(f.second));
  }

  // ---- Terms and expressions -----------------------------------------

  // Runs f one nesting level deeper. The "(" that opened the level has been
  // read, so a refusal fails the whole parse.
  template <class F>
  bool nested(F&& f) {
    if (depth_ >= kMaxNesting)
      return p_.failWith("terms nested more than " + std::to_string(kMaxNesting) + " levels deep");
    ++depth_;
    bool ok = f();
    --depth_;
    return ok;
  }

  bool expression(ItsTerm& out) {
    return parseExpression(p_, table_, [this](ItsTerm& t) { return term(t); }, out);
  }

  // "(" expression ")", or a name with an optional argument list.
  bool term(ItsTerm& out) {
    return p_.alt([&] { return token("(") && nested([&] { return expression(out); }) && token(")"); },
                  [&] { return nameTerm(out); });
  }

  bool argument(std::vector<ItsTerm>& args) {
    ItsTerm a;
    if (!expression(a)) return false;
    args.push_back(std::move(a));
    return true;
  }

  // "(" expression { "," expression } ")": at least one argument.
  bool argumentList(std::vector<ItsTerm>& args) {
    return token("(") && nested([&] {
             return argument(args) && p_.many([&] { return token(",") && argument(args); });
           }) &&
           token(")");
  }

  bool nameTerm(ItsTerm& out) {
    std::string name;
    if (!identifier(name) || !space()) return false;
    std::vector<ItsTerm> args;
    bool applied = false;
    if (!p_.optional([&] { return argumentList(args); }, &applied)) return false;
    out = applied ? application(std::move(name), std::move(args)) : leaf(std::move(name));
    return true;
  }

  // A VAR name is a variable; any other bare name a constant of the system,
  // numerals and theory constants included.
  ItsTerm leaf(std::string name) {
    if (st_.varNames.contains(name)) return ItsTerm::Var(variableId(name));
    NFun f{std::move(name), 0};
    enterUserSymbol(f);
    return ItsTerm::Fun(std::move(f));
  }

  ItsTerm application(std::string name, std::vector<ItsTerm> args) {
    if (st_.varNames.contains(name)) throw FatalError{"ITSParser: Variables does not have any arguments"};
    NFun f{std::move(name), static_cast<int64_t>(args.size())};
    if (st_.valueCheck(f)) throw FatalError{"ITSParser: Values does not have any arguments"};
    if (!st_.logicFuns.contains(f)) enterUserSymbol(f);
    return ItsTerm::Fun(std::move(f), std::move(args));
  }

  // ---- Rules and sections ----------------------------------------------

  // lhs "->" rhs [":|:" condition]; both sides are single terms.
  bool rule(ItsRule& out) {
    ItsTerm l, r, condition;
    if (!(term(l) && token("->") && term(r))) return false;
    bool guarded = false;
    if (!p_.optional([&] { return token(":|:") && expression(condition); }, &guarded)) return false;
    Guard<NFun, NVar> g;
    if (guarded) g.push_back(std::move(condition));
    out = createRule(std::move(l), std::move(r), std::move(g));
    return true;
  }

  void setUpTheory() {
    TheorySignature sig = pTheory(Logic::QF_NIA);
    st_.logic = Logic::QF_NIA;
    st_.theorySorts = std::move(sig.theorySorts);
    st_.valueSort = std::move(sig.valueSort);
    st_.valueCheck = std::move(sig.valueCheck);
    st_.logicFuns = std::move(sig.logicFuns);
  }

  // "(" "GOAL" upper-case letters ")"; the letters are not kept.
  bool goalSection() {
    return token("(") && token("GOAL") && (p_.takeWhile(isUnicodeUpper, "uppercase letter"), true) && token(")");
  }

  // The rest of the current line, whatever it holds (normally the STARTTERM
  // line, since the GOAL section's ")" already took the line feed).
  bool skipLine() {
    p_.takeWhile([](char32_t c) { return c != U'\n'; });
    return space();
  }

  bool varSection() {
    std::vector<std::string> names;
    if (!(token("(") && token("VAR") && p_.many([&] {
            std::string name;
            if (!identifier(name) || !space()) return false;
            variableId(name);
            names.push_back(std::move(name));
            return true;
          }) &&
          token(")")))
      return false;
    st_.varNames.insert(names.begin(), names.end());
    return true;
  }

  bool rulesSection() {
    std::vector<ItsRule> rules;
    if (!(token("(") && token("RULES") && p_.many([&] {
            st_.transl.clear();
            ItsRule r;
            if (!rule(r)) return false;
            rules.push_back(std::move(r));
            return true;
          }) &&
          token(")")))
      return false;
    for (const auto& r : rules) st_.varSort.try_emplace(r);
    st_.rules = std::move(rules);
    return true;
  }

  bool file() {
    setUpTheory();
    return goalSection() && skipLine() && varSection() && rulesSection();
  }

  Parser& p_;
  ITSInput& st_;
  OperatorTable<ItsTerm> table_;
  std::size_t depth_ = 0;
};

}  // namespace

ITSInput emptyInput() { return ITSInput{}; }

ReadResult parseIts(std::string_view sourceName, std::string_view text) {
  ReadResult result{std::nullopt, emptyInput()};
  Parser p(text);
  ItsGrammar grammar(p, result.input);
  if (!p.run([&] { return grammar.whole() && p.endOfInput(); })) result.syntaxError = p.errorReport(sourceName);
  return result;
}

ReadResult fromFile(const std::string& path) {
  const std::string text = readTextFile(path);
  try {
    return parseIts(path, text);
  } catch (const FatalError& e) {
    fatal(e.message);
  }
}

ITSInput readItsFile(const std::string& path) {
  ReadResult r = fromFile(path);
  if (r.syntaxError) fatal(*r.syntaxError);
  if (namesAreMixed(r.input)) fatal("variables and function symbols are mixed.");
  return std::move(r.input);
}

bool namesAreMixed(const ITSInput& input) {
  // Keys are ordered by name first: the first key at or after (name, min)
  // tells whether any arity of the name is a symbol.
  auto isSymbolName = [&](const std::string& name) {
    auto it = input.funs.lower_bound(NFun{name, std::numeric_limits<int64_t>::min()});
    return it != input.funs.end() && it->first.first == name;
  };
  for (const auto& r : input.rules)
    for (const auto& v : vars(r))
      if (isSymbolName(v.first)) return true;
  return false;
}

LCTRS<NFun, NVar> inputToLctrs(const ITSInput& input) {
  return createLctrs<NFun, NVar>(input.rules, input.funs, input.varSort, input.logicFuns, input.valueCheck,
                                 input.valueSort, input.logic, input.theorySorts);
}

}  // namespace varnu::its
