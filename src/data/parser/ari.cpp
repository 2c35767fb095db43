#include "data/parser/ari.hpp"

#include <iterator>
#include <limits>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "data/parser/ari_tokens.hpp"
#include "data/parser/text_file.hpp"
#include "data/parser/theory_signature.hpp"
#include "utils/fatal.hpp"
#include "utils/large_stack.hpp"

namespace varnu::ari {

Input emptyInput() { return Input{}; }

AriLCTRS inputToLctrs(const Input& input) {
  return createLctrs<NFun, NVar>(input.rules, input.funs, input.varSort, input.logicFuns, input.valueCheck,
                                 input.valueSort, input.logic, input.theorySorts);
}

AriLCTRS inputToLctrs(Input&& input) {
  return createLctrs<NFun, NVar>(std::move(input.rules), std::move(input.funs), std::move(input.varSort),
                                 std::move(input.logicFuns), std::move(input.valueCheck), std::move(input.valueSort),
                                 input.logic, std::move(input.theorySorts));
}

void resetTransl(Input& input) { input.transl.clear(); }

void incrementCounter(Input& input) {
  if (input.counter == std::numeric_limits<std::int64_t>::max()) {
    throw FatalError{"Too many variables: the variable counter overflows."};
  }
  ++input.counter;
}

namespace {

constexpr std::string_view kFormatLabel = "we only allows LCTRSs";
constexpr std::string_view kLogicLabel = "we only allow QF_LIA, QF_NIA or QF_LRA for now";

using VarSorts = std::map<NVar, Sort>;


class Grammar {
  struct NameEntry {
    AriTerm term;  // the constant, or the variable of rule `rule` once met in a term
    bool constant = false;
    std::uint64_t rule = 0;  // for a variable: the last rule it was met in
    std::int64_t index = 0;  // its index in that rule
  };

 public:
  Grammar(Parser& p, Input& input) : p_(p), in_(input) {}

  // Leaves `transl` as the variables of the rule read last, however the
  // parse ends; it is filled once rather than at every variable.
  ~Grammar() {
    if (!translReset_) return;
    resetTransl(in_);
    for (const auto& [name, index] : ruleVars_) in_.transl.emplace(std::string(name), NVar{std::string(name), index});
  }
  Grammar(const Grammar&) = delete;
  Grammar& operator=(const Grammar&) = delete;

  bool file() {
    std::optional<Logic> logic;
    TheorySignature theory;
    return space() && ariHeader(logic, theory) && ariSymbol(p_, ")") && storeTheory(logic, std::move(theory)) &&
           p_.endOfInput();
  }

 private:
  bool space() {
    ariSpace(p_);
    return true;
  }

  // "(" "format" "LCTRS" [":logic" logic], then the theory of the logic is
  // loaded at once, before the closing ")" is looked at.
  bool ariHeader(std::optional<Logic>& logic, TheorySignature& theory) {
    return ariSymbol(p_, "(") && keyword(p_, "format") &&
           p_.label(kFormatLabel, [&] { return ariSymbol(p_, "LCTRS"); }) &&
           p_.label(kLogicLabel, [&] { return optKeyword(p_, ":logic", [&] { return logicName(logic); }); }) &&
           (theory = pTheory(logic), true);
  }

  bool logicName(std::optional<Logic>& out) {
    static constexpr std::pair<std::string_view, Logic> kLogics[] = {
        {"QF_LIA", Logic::QF_LIA}, {"QF_LRA", Logic::QF_LRA}, {"QF_NIA", Logic::QF_NIA}};
    return p_.choice(std::size(kLogics), [&](std::size_t i) {
      if (!ariSymbol(p_, kLogics[i].first)) return false;
      out = kLogics[i].second;
      return true;
    });
  }

  bool storeTheory(std::optional<Logic> logic, TheorySignature theory) {
    in_.valueSort = std::move(theory.valueSort);
    in_.logic = logic;
    in_.valueCheck = std::move(theory.valueCheck);
    in_.logicFuns = std::move(theory.logicFuns);
    in_.theorySorts = std::move(theory.theorySorts);
    if (!declarationList()) return false;
    indexSymbols();
    return ruleList();
  }

  // ---- Function declarations ---------------------------------------------

  using Declaration = std::pair<NFun, std::optional<SortSignature>>;

  // A malformed entry is undone back to its "(" and ends the list there; the
  // rule list then reports it.
  bool declarationList() {
    std::vector<Declaration> decls;
    if (!p_.many([&] { return p_.attempt([&] { return funDeclaration(decls); }); })) return false;
    std::map<NFun, std::optional<SortSignature>> funs;
    for (auto& d : decls) funs.insert_or_assign(std::move(d.first), std::move(d.second));
    in_.funs = std::move(funs);
    return true;
  }

  bool funDeclaration(std::vector<Declaration>& decls) {
    std::string_view name;
    std::int64_t arity = 0;
    std::optional<SortSignature> signature;
    bool ok = ariSymbol(p_, "(") && keyword(p_, "fun") && functionIdentifier(p_, name) && space() &&
              p_.alt([&] { return ariSymbol(p_, "-") && ariNegativeNumeral(p_, arity) && space(); },
                     [&] { return ariNumeral(p_, arity) && space(); }) &&
              optKeyword(p_, ":sort", [&] { return sortDeclaration(signature); }) && ariSymbol(p_, ")");
    if (!ok) return false;
    decls.emplace_back(NFun{std::string(name), arity}, std::move(signature));
    return true;
  }

  // "(" sorts ")": the last sort is the result, the others the arguments.
  bool sortDeclaration(std::optional<SortSignature>& out) {
    std::vector<Sort> sorts;
    if (!(ariSymbol(p_, "(") && ariSortList(p_, sorts) && ariSymbol(p_, ")"))) return false;
    if (sorts.empty()) throw FatalError{"No sort declaration for function symbol could be parsed."};
    // Built to size: long declarations are common and stay for the whole run.
    std::vector<Sort> args(std::make_move_iterator(sorts.begin()), std::make_move_iterator(sorts.end() - 1));
    out = SortSignature{std::move(args), std::move(sorts.back())};
    return true;
  }

  // ---- Rules ---------------------------------------------------------------

  // A rule entry that fails after its "(" fails the whole file.
  bool ruleList() {
    std::vector<AriRule> rules;
    std::vector<std::pair<std::size_t, VarSorts>> annotations;  // (rule index, its ":vars" sorts)
    if (!p_.many([&] { return ruleDeclaration(rules, annotations); })) return false;
    // Among equal rules the annotation of the first one in the file wins.
    std::map<AriRule, VarSorts> varSort;
    for (auto it = annotations.rbegin(); it != annotations.rend(); ++it) {
      varSort.insert_or_assign(rules[it->first], std::move(it->second));
    }
    in_.rules = std::move(rules);
    in_.varSort = std::move(varSort);
    return true;
  }

  bool ruleDeclaration(std::vector<AriRule>& rules, std::vector<std::pair<std::size_t, VarSorts>>& annotations) {
    AriTerm left, right, guardTerm;
    VarSorts sorts;
    bool hasGuard = false, hasVars = false;
    bool ok = ariSymbol(p_, "(") && (resetRuleVariables(), true) && keyword(p_, "rule") && ariTerm(left) &&
              ariTerm(right) && optKeyword(p_, ":guard", [&] { return ariTerm(guardTerm); }, &hasGuard) &&
              optKeyword(p_, ":vars", [&] { return varsDeclaration(sorts); }, &hasVars) && ariSymbol(p_, ")");
    if (!ok) return false;
    Guard<NFun, NVar> guard;
    if (hasGuard) guard.push_back(std::move(guardTerm));
    rules.push_back(createRule(std::move(left), std::move(right), std::move(guard)));
    if (hasVars) annotations.emplace_back(rules.size() - 1, std::move(sorts));
    return true;
  }

  // Application, parenthesised name, bare name; each alternative is undone
  // back to the term's start when it fails, so a term never fails after
  // consuming input.
  //
  // Two shortcuts give the same result, state and position as the
  // alternatives: at a name character the first two alternatives fail at
  // once without touching anything, so the bare name is read directly; and a
  // term that starts with "(" is first read without recursion by
  // readNestedTerm, which follows exactly the steps the alternatives take on
  // their way to success. Where it meets anything else it gives up; the
  // alternatives then read the term again from its start. The state changes
  // of that first reading are the ones the alternatives make again on the
  // same prefix (a variable already met keeps its index), so they need no
  // undoing. Inside the alternatives no second reading is tried, which keeps
  // the work linear.
  bool ariTerm(AriTerm& out) {
    if (depth_ > kMaxNesting) throw FatalError{tooDeepMessage()};
    if (!p_.atEnd()) {
      const char32_t c = p_.peekChar().code;
      if (isFunctionIdentifierChar(c)) return bareName(out);
      if (c == U'(' && depth_ == 0 && p_.attempt([&] { return readNestedTerm(out); })) return true;
    }
    return p_.alt([&] { return p_.attempt([&] { return application(out); }); },
                  [&] { return p_.attempt([&] { return parenthesisedName(out); }); },
                  [&] { return bareName(out); });
  }

  // The head is classified before the ")" is read, so a list of arguments
  // cut short by a malformed one is reported as a wrong arity.
  bool application(AriTerm& out) {
    // The arguments of all open applications share one stack, so that
    // reading an argument list allocates nothing.
    const std::size_t base = argStack_.size();
    struct Restore {
      Grammar& g;
      std::size_t size;
      ~Restore() {
        g.argStack_.resize(size);
        --g.depth_;
      }
    } restore{*this, base};
    ++depth_;
    std::string_view head;
    auto argument = [&] {
      AriTerm a;
      if (!ariTerm(a)) return false;
      argStack_.push_back(std::move(a));
      return true;
    };
    return ariSymbol(p_, "(") && functionIdentifier(p_, head) && space() && p_.some(argument) &&
           classifyApplication(head, std::span<AriTerm>(argStack_.data() + base, argStack_.size() - base), out) &&
           ariSymbol(p_, ")");
  }

  bool startsTerm() const {
    if (p_.atEnd()) return false;
    const char32_t c = p_.peekChar().code;
    return c == U'(' || isFunctionIdentifierChar(c);
  }

  // A term that starts with "(", read with a stack of open applications in
  // place of recursion. Returns false, somewhere inside the term, where the
  // alternatives would not simply succeed.
  bool readNestedTerm(AriTerm& out) {
    struct Open {
      std::string_view head;
      std::size_t base;  // where its arguments start on argStack_
    };
    std::vector<Open> open;
    const std::size_t argBase = argStack_.size();
    struct Restore {
      std::vector<AriTerm>& stack;
      std::size_t size;
      ~Restore() { stack.resize(size); }
    } restore{argStack_, argBase};

    AriTerm value;
    for (;;) {
      // At the start of a term: "(" or a name character.
      std::string_view name;
      if (p_.lookingAt("(")) {
        ariSymbol(p_, "(");
        if (p_.atEnd() || !isFunctionIdentifierChar(p_.peekChar().code)) return false;
        functionIdentifier(p_, name);
        space();
        if (!p_.lookingAt(")")) {
          // An application: its arguments follow.
          open.push_back({name, argStack_.size()});
          if (open.size() > kMaxNesting) throw FatalError{tooDeepMessage()};
          if (!startsTerm()) return false;
          continue;
        }
        ariSymbol(p_, ")");
        value = classifyName(name);
      } else {
        functionIdentifier(p_, name);
        space();
        value = classifyName(name);
      }
      // A term is complete: it is the result, or an argument of the
      // innermost open application, which may end here too.
      for (;;) {
        if (open.empty()) {
          out = std::move(value);
          return true;
        }
        argStack_.push_back(std::move(value));
        if (!p_.lookingAt(")")) break;
        const Open app = open.back();
        open.pop_back();
        classifyApplication(app.head,
                            std::span<AriTerm>(argStack_.data() + app.base, argStack_.size() - app.base), value);
        argStack_.resize(app.base);
        ariSymbol(p_, ")");
      }
      if (!startsTerm()) return false;
    }
  }

  static std::string tooDeepMessage() {
    return "terms nested more than " + std::to_string(kMaxNesting) + " levels deep";
  }

  bool parenthesisedName(AriTerm& out) {
    std::string_view name;
    if (!(ariSymbol(p_, "(") && functionIdentifier(p_, name) && space() && ariSymbol(p_, ")"))) return false;
    out = classifyName(name);
    return true;
  }

  bool bareName(AriTerm& out) {
    std::string_view name;
    if (!functionIdentifier(p_, name)) return false;
    space();
    out = classifyName(name);
    return true;
  }

  // Declared symbols and theory symbols, by (name, arity), for lookups
  // without building a key string. Both maps are fixed while rules are read.
  void indexSymbols() {
    for (const auto& entry : in_.funs) symbolKeys_.insert({entry.first.first, entry.first.second});
    for (const auto& entry : in_.logicFuns) symbolKeys_.insert({entry.first.first, entry.first.second});
  }

  bool isSymbol(std::string_view name, std::int64_t arity) const {
    return symbolKeys_.count({name, arity}) != 0 || in_.valueCheck(NFun{std::string(name), arity});
  }

  // A head is never a variable.
  bool classifyApplication(std::string_view head, std::span<AriTerm> args, AriTerm& out) {
    const auto arity = static_cast<std::int64_t>(args.size());
    if (!isSymbol(head, arity)) {
      throw FatalError{"Function symbol " + std::string(head) + " is applied to the wrong number of arguments."};
    }
    out = AriTerm::Fun(NFun{std::string(head), arity}, std::move(args));
    return true;
  }

  // Whether a name is a constant does not change while rules are read, so
  // each name is classified once and a constant's term is shared by the
  // whole file; a variable's term is shared within its rule.
  AriTerm classifyName(std::string_view name) {
    auto& [key, e] = nameEntry(name);
    if (e.constant) return e.term;
    if (e.rule != ruleNumber_ || !e.term.valid()) {
      const std::int64_t index = variableIndex(key, e);
      e.term = AriTerm::Var(NVar{std::string(name), index});
    }
    return e.term;
  }

  NVar variableId(std::string_view name) {
    auto& [key, e] = nameEntry(name);
    return NVar{std::string(name), variableIndex(key, e)};
  }

  std::pair<const std::string_view, NameEntry>& nameEntry(std::string_view name) {
    auto [it, isNew] = names_.try_emplace(name);
    NameEntry& e = it->second;
    if (isNew && isSymbol(name, 0)) {
      e.constant = true;
      e.term = AriTerm::Fun(NFun{std::string(name), 0});
    }
    return *it;
  }

  // The index of the variable `name` of the current rule, drawn from the
  // counter at its first occurrence in the rule. The rule's variables are
  // listed in ruleVars_ and become `transl` when the parse ends.
  std::int64_t variableIndex(std::string_view name, NameEntry& e) {
    if (e.rule == ruleNumber_) return e.index;
    const std::int64_t index = in_.counter;
    incrementCounter(in_);
    e.rule = ruleNumber_;
    e.index = index;
    if (!e.constant) e.term = AriTerm();
    ruleVars_.emplace_back(name, index);
    return index;
  }

  void resetRuleVariables() {
    ruleVars_.clear();
    translReset_ = true;
    ++ruleNumber_;
  }

  // "(" then entries "(" name sort ")" then ")". Listed names always become
  // variables of the rule, whether they occur in it or not.
  bool varsDeclaration(VarSorts& out) {
    VarSorts sorts;
    auto entry = [&] {
      std::string_view name;
      Sort s;
      if (!(ariSymbol(p_, "(") && functionIdentifier(p_, name) && space())) return false;
      NVar v = variableId(name);
      if (!(ariSortIdentifier(p_, s) && ariSymbol(p_, ")"))) return false;
      sorts.insert_or_assign(std::move(v), std::move(s));
      return true;
    };
    if (!(ariSymbol(p_, "(") && p_.many(entry) && ariSymbol(p_, ")"))) return false;
    out = std::move(sorts);
    return true;
  }

  Parser& p_;
  Input& in_;
  struct KeyHash {
    std::size_t operator()(const std::pair<std::string_view, std::int64_t>& k) const {
      return std::hash<std::string_view>{}(k.first) ^ static_cast<std::size_t>(k.second) * 0x9e3779b97f4a7c15ULL;
    }
  };
  // Keyed by views into the parsed text and into the keys of funs and
  // logicFuns, all of which outlive the grammar.
  std::unordered_map<std::string_view, NameEntry> names_;
  std::unordered_set<std::pair<std::string_view, std::int64_t>, KeyHash> symbolKeys_;
  std::uint64_t ruleNumber_ = 0;
  // The variables of the current rule in the order they were met, and
  // whether a rule was started at all.
  std::vector<std::pair<std::string_view, std::int64_t>> ruleVars_;
  bool translReset_ = false;
  // The number of applications whose arguments the alternatives are reading.
  std::size_t depth_ = 0;
  std::vector<AriTerm> argStack_;
};

}  // namespace

bool ariFileParser(Parser& p, Input& input) {
  Grammar g(p, input);
  return g.file();
}

ReadResult parseAri(std::string_view sourceName, std::string_view text) {
  return withLargeStack([&] {
    ReadResult result;
    Parser p(text);
    if (!p.run([&] { return ariFileParser(p, result.input); })) result.syntaxError = p.errorReport(sourceName);
    return result;
  });
}

ReadResult fromFile(const std::string& path) {
  const std::string text = readTextFile(path);
  try {
    return parseAri(path, text);
  } catch (const FatalError& e) {
    fatal(e.message);
  }
}

bool namesAreMixed(const Input& input) {
  std::unordered_set<std::string_view> funNames;
  // Most variable names differ from every symbol name in their first byte or
  // their length; only the others are looked up.
  std::vector<bool> firstBytes(256), lengths;
  for (const auto& [key, signature] : input.funs) {
    funNames.insert(key.first);
    if (key.first.empty()) continue;
    firstBytes[static_cast<unsigned char>(key.first[0])] = true;
    if (key.first.size() >= lengths.size()) lengths.resize(key.first.size() + 1);
    lengths[key.first.size()] = true;
  }
  if (funNames.empty()) return false;
  auto mixed = [&](const std::string& name) {
    if (!name.empty() && (!firstBytes[static_cast<unsigned char>(name[0])] || name.size() >= lengths.size() ||
                          !lengths[name.size()]))
      return false;
    return funNames.count(name) != 0;
  };
  std::vector<const AriTerm*> stack;
  auto walk = [&](const AriTerm& t) {
    if (t.isGround()) return false;
    stack.assign(1, &t);
    while (!stack.empty()) {
      const AriTerm* s = stack.back();
      stack.pop_back();
      if (s->isVar()) {
        if (mixed(s->var().first)) return true;
        continue;
      }
      for (const auto& a : s->args())
        if (!a.isGround()) stack.push_back(&a);
    }
    return false;
  };
  for (const auto& r : input.rules) {
    if (walk(r.rule.lhs) || walk(r.rule.rhs)) return true;
    for (const auto& g : r.guard)
      if (walk(g)) return true;
  }
  return false;
}

Input readAriFile(const std::string& path) {
  ReadResult result = fromFile(path);
  if (result.syntaxError) fatal(*result.syntaxError);
  if (namesAreMixed(result.input)) fatal("variables and function symbols are mixed.");
  return std::move(result.input);
}

}  // namespace varnu::ari
