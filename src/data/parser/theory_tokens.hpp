#pragma once
// The tokens of SMT-LIB theory files (layout with ";" comments, keywords,
// function and sort identifiers, letter runs, integer and real literals), and
// the recognition of theory values by name, which reads a name with the same
// literal rules.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/parser/parser.hpp"

namespace varnu {

// White space and ";" line comments. Never fails; expects nothing.
void theorySpace(Parser& p);

// The exact keyword text, then theorySpace. The character after the keyword
// is not examined, so ":left-assocx" matches and leaves the x.
bool theoryKeyword(Parser& p, std::string_view keyword);

// The longest non-empty run of characters other than blank, tab, line feed,
// carriage return and ( ) , : ; [ ] { }. No layout is skipped. The reserved
// arrows "->", "<--", "->*" and "-><-" end the program (FatalError).
bool theoryFunctionIdentifier(Parser& p, std::string& out);

// Whether c may stand in a sort name (the ARI reader's sort names share the
// rule): all but blank, tab, line feed, carriage return and
// ( ) , . : ; [ ] ^ * < > ?
bool isSortNameChar(char32_t c);

// A sort name: the longest non-empty run of characters other than blank,
// tab, line feed, carriage return and ( ) , . : ; [ ] ^ * < > ?, then
// theorySpace; expects "wrong sort identifier" when none starts here.
bool sortIdentifier(Parser& p, std::string& out);

// Zero or more sort identifiers.
bool sortIdentifierList(Parser& p, std::vector<std::string>& out);

// Possibly empty runs of upper-case letters and of letters; each offers its
// label ("uppercase letter", "letter") to a failure right after it.
std::string_view upperCaseRun(Parser& p);
std::string_view letterRun(Parser& p);

// ASCII characters up to the end of the input.
bool asciiTail(Parser& p);

// An optional "-" keyword (layout may follow it), decimal digits, then
// theorySpace. The value wraps on overflow.
bool intLiteral(Parser& p, std::int64_t& out);

// A real numeral (digits with a fraction and/or an exponent), optionally
// negated, or else an intLiteral; then theorySpace.
bool realLiteral(Parser& p, double& out);

// What a name denotes to the value test of an arithmetic logic.
enum class ValueKind { Literal, CoreValue, NoValue };

// The Core test: the Boolean constants "true" and "false".
bool coreValueTest(std::string_view name);

// Reads the name as the logic's literal from its first character: a literal
// when one can be read (whatever follows it), else the Core test when the
// literal consumed nothing, else no value. An integer and a real literal can
// be read from exactly the same names (every real numeral starts with the
// digits an integer literal reads, and the integer alternative is tried
// last), so one test serves QF_LIA, QF_NIA and QF_LRA. Pure and cheap.
ValueKind recogniseValue(std::string_view name);

}  // namespace varnu
