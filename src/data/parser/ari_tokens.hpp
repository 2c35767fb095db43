#pragma once
// The tokens of the ARI format. There is no separate tokenising pass: each
// piece reads characters at the parser's position when the grammar calls it,
// so what forms a name depends on the piece tried there (function names and
// sort names stop at different characters). None of these pieces touches the
// reader's state.
//
// Layout: white space (the Unicode test: blank, tab, line feed, vertical tab,
// form feed, carriage return, U+00A0 and the other space separators) and line
// comments from "(meta-info" up to the line feed. Fixed tokens and sort names
// skip the layout after them; function names and numerals do not, so the
// grammar skips it after them itself.
#include <cstdint>
#include <string_view>
#include <vector>

#include "data/lctrs/sort.hpp"
#include "data/parser/parser.hpp"

namespace varnu::ari {

// Reserved words; keyword() accepts only these.
inline constexpr std::string_view kKeywords[] = {"meta-info", "comment", "format", ":logic", "fun",
                                                 ":sort",     "rule",    ":guard", ":vars"};
// Names that are refused besides the keywords, tested first.
inline constexpr std::string_view kReservedArrows[] = {"->", "<--", "->*", "-><-"};

// Blank, tab, line feed, carriage return and ( ) , : ; [ ] { } ?
bool isFunctionIdentifierChar(char32_t c);
// Blank, tab, line feed, carriage return and ( ) , . : ; [ ] ^ * < > ?
bool isSortIdentifierChar(char32_t c);

// Any white space and "(meta-info" line comments, possibly none. Never fails
// and never names anything in an error report.
void ariSpace(Parser& p);

// The exact text t, then ariSpace.
bool ariSymbol(Parser& p, std::string_view t);

// The exact text k, then ariSpace; a k that is not a reserved word ends the
// program (FatalError "<k> is not a keyword.").
bool keyword(Parser& p, std::string_view k);

// keyword k followed by f, as one optional unit: if any of it fails, also
// after consuming input, the position goes back to where it started and the
// step succeeds with *matched false. A failure right at the start leaves its
// expected items as hints for the next failure there.
template <class F>
bool optKeyword(Parser& p, std::string_view k, F&& f, bool* matched = nullptr) {
  return p.optional([&] { return p.attempt([&] { return keyword(p, k) && f(); }); }, matched);
}

// The longest non-empty run of function-identifier characters; no layout is
// skipped. The four arrows and the keywords end the program
// (FatalError "wrong function identifier: <name>") as soon as they are read.
// The view points into the parsed text.
bool functionIdentifier(Parser& p, std::string_view& out);

// A sort name, then ariSpace; expects "wrong sort identifier" when there is
// none.
bool ariSortIdentifier(Parser& p, Sort& out);

// Zero or more sort names.
bool ariSortList(Parser& p, std::vector<Sort>& out);

// ASCII digits as a signed 64-bit value that wraps on overflow; expects
// "integer" when there is none. No layout is skipped.
bool ariNumeral(Parser& p, std::int64_t& out);
// The same digits, negated (wrapping).
bool ariNegativeNumeral(Parser& p, std::int64_t& out);

}  // namespace varnu::ari
