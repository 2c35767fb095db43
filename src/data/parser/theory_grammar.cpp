/*
 * Parses an SMT-LIB theory file with the combinator Parser, reading only the two lists it needs.
 * theoryFileParser skips raw text to ":sorts", reads the sort entries and derives the main sort
 * from them, skips to ":funs", reads special-constant entries followed by plain or par function
 * declarations, and finally demands ASCII up to the end of input. Syntax failures return false and
 * leave the error report to the Parser. A semantic fault, a declaration without sorts, throws
 * FatalError. parseTheoryFile runs the whole grammar and turns a failed run into a FatalError.
 */
#include "data/parser/theory_grammar.hpp"

#include "data/parser/theory_tokens.hpp"
#include "utils/fatal.hpp"

namespace varnu {

namespace {

// Raw characters, one at a time, up to and including the first occurrence of
// the keyword; comments and strings are not recognised here.
bool skipToKeyword(Parser& p, std::string_view keyword) {
  for (;;) {
    bool found = false;
    // At each position the keyword is tried first; only when it is not found is one character
    // consumed, so any non-ASCII character before the keyword fails the parse.
    if (!p.optional([&] { return theoryKeyword(p, keyword); }, &found)) return false;
    if (found) return true;
    if (!p.label("ASCII character", [&] { return p.satisfy([](char32_t c) { return c < 0x80; }); })) return false;
  }
}

// "(" letters, an integer, ")": the name of one sort entry.
bool sortEntry(Parser& p, std::vector<std::string>& names) {
  if (!theoryKeyword(p, "(")) return false;
  // The name may be an empty letter run; the integer after it is read and dropped, so "(Int 0)"
  // adds "Int".
  std::string_view name = letterRun(p);
  theorySpace(p);
  std::int64_t arity;
  if (!intLiteral(p, arity) || !theoryKeyword(p, ")")) return false;
  names.emplace_back(name);
  return true;
}

bool sortsList(Parser& p, std::vector<std::string>& names) {
  return theoryKeyword(p, "(") && p.many([&] { return sortEntry(p, names); }) && theoryKeyword(p, ")");
}

// "(" upper-case letters and a sort ")", as (NUMERAL Int): read and dropped.
bool specialConstantEntry(Parser& p) {
  if (!theoryKeyword(p, "(")) return false;
  upperCaseRun(p);
  theorySpace(p);
  std::string sort;
  return sortIdentifier(p, sort) && theoryKeyword(p, ")");
}

bool propAttribute(Parser& p, std::optional<Prop>& out) {
  static constexpr std::pair<std::string_view, Prop> kProps[] = {
      {":left-assoc", Prop::LeftAssoc},
      {":right-assoc", Prop::RightAssoc},
      {":chainable", Prop::Chainable},
      {":pairwise", Prop::Pairwise},
  };
  // The attributes are tried in table order; the first that matches sets out.
  return p.choice(std::size(kProps), [&](std::size_t i) {
    if (!theoryKeyword(p, kProps[i].first)) return false;
    out = kProps[i].second;
    return true;
  });
}

// "(" name sorts [attribute] ")". In a par declaration, sort names equal to
// the parameter become sort parameters.
bool plainDeclaration(Parser& p, const std::optional<std::string>& param, TheoryDeclaration& out) {
  if (!theoryKeyword(p, "(")) return false;
  std::string name;
  if (!theoryFunctionIdentifier(p, name)) return false;
  theorySpace(p);
  std::vector<std::string> sorts;
  if (!sortIdentifierList(p, sorts)) return false;
  std::optional<Prop> prop;
  if (!p.optional([&] { return propAttribute(p, prop); })) return false;

  // Checked before the size arithmetic below, which would underflow on an empty list.
  if (sorts.empty()) throw FatalError{"No sort for function symbol " + name + " in theory could be parsed."};
  // Moves each string out, so sorts must not be read after conversion; a name equal to the par
  // parameter becomes a sort parameter.
  auto toSort = [&](std::string& s) { return param && s == *param ? psort(std::move(s)) : sort(std::move(s)); };
  SortSignature sig;
  sig.args.reserve(sorts.size() - 1);
  // The last sort is the result and the rest are arguments: "(+ Int Int Int :left-assoc)" gives
  // args [Int, Int], result Int, arity 2 and LeftAssoc.
  for (std::size_t i = 0; i + 1 < sorts.size(); ++i) sig.args.push_back(toSort(sorts[i]));
  sig.result = toSort(sorts.back());
  const auto arity = static_cast<std::int64_t>(sorts.size()) - 1;
  out = {NFun{std::move(name), arity}, {std::move(sig), prop}};

  // out is already filled here; funDeclaration keeps it only if this closing parenthesis matches
  // too.
  return theoryKeyword(p, ")");
}

// "(" "par" "(" parameter ")" declaration ")".
bool parDeclaration(Parser& p, TheoryDeclaration& out) {
  std::string param;
  return theoryKeyword(p, "(") && theoryKeyword(p, "par") && theoryKeyword(p, "(") && sortIdentifier(p, param) &&
         theoryKeyword(p, ")") && plainDeclaration(p, param, out) && theoryKeyword(p, ")");
}

bool funDeclaration(Parser& p, std::vector<TheoryDeclaration>& decls) {
  TheoryDeclaration decl;
  // Both forms start with "(", so the par form runs under attempt, letting the plain form restart
  // at the same position when "par" is absent.
  if (!p.alt([&] { return p.attempt([&] { return parDeclaration(p, decl); }); },
             [&] { return plainDeclaration(p, std::nullopt, decl); }))
    return false;
  decls.push_back(std::move(decl));
  return true;
}

bool funsList(Parser& p, std::vector<TheoryDeclaration>& decls) {
  // Special-constant entries also open with "(", so each is tried under attempt, which lets the
  // first function declaration be read once an entry fails to match.
  return theoryKeyword(p, "(") && p.many([&] { return p.attempt([&] { return specialConstantEntry(p); }); }) &&
         p.many([&] { return funDeclaration(p, decls); }) && theoryKeyword(p, ")");
}

}  // namespace

Sort theoryMainSort(const std::vector<std::string>& names) {
  // {} or {""} gives the parameter A; {"Bool", "X"} gives the sort Bool.
  if (names.empty() || (names.size() == 1 && names[0].empty())) return psort("A");
  return sort(names[0]);
}

bool theoryFileParser(Parser& p, TheoryFile& out) {
  theorySpace(p);
  std::vector<std::string> sortNames;
  if (!skipToKeyword(p, ":sorts") || !sortsList(p, sortNames)) return false;
  out.mainSort = theoryMainSort(sortNames);
  return skipToKeyword(p, ":funs") && funsList(p, out.declarations) && asciiTail(p);
}

TheoryFile parseTheoryFile(std::string_view sourceName, std::string_view text) {
  Parser p(text);
  TheoryFile file;
  // The report names sourceName, which readTheoryFile sets to the file path.
  if (!p.run([&] { return theoryFileParser(p, file); })) throw FatalError{p.errorReport(sourceName)};
  return file;
}

}  // namespace varnu
