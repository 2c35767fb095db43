#pragma once
// Reader for the WST problem format, the plain-text TRS format of the
// termination competition:
//
//   (VAR x y)
//   (RULES f(x, g(y)) -> x  a ->= b)
//   (STRATEGY INNERMOST) (THEORY ...) (COMMENT ...) (ANYTHING ...)
//
// A name is a variable when some VAR section declares it (wherever that section
// stands in the file), otherwise a function symbol. Terms are `f(t1, ..., tn)`,
// `f()` or `f`. Sections other than VAR, RULES and STRATEGY are only required
// to have balanced parentheses.
//
// What the reader refuses: conditional rules (`l -> r | s == t, ...`) and any
// strategy but INNERMOST, OUTERMOST and FULL, since a one-sorted conversion
// cannot carry them; a variable applied to arguments; anything off the grammar.
// Every failure is a value, never a crash, and names the file, line and column
// (columns count characters, a tab moves to the next stop of width 8).
//
// Nesting depth costs no stack: terms are parsed with an explicit stack.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "data/lctrs/term.hpp"

namespace varnu::wst {

using WstTerm = Term<std::string, std::string>;
using WstRule = Rule<std::string, std::string>;

struct RulesPair {
  std::vector<WstRule> strictRules;  // written with "->", in file order
  std::vector<WstRule> weakRules;    // written with "->=", in file order
};

enum class Strategy { Full, Innermost, Outermost };

// A problem as read. Later sections add to earlier ones of the same kind; a
// later STRATEGY, THEORY or COMMENT replaces an earlier one.
struct Problem {
  RulesPair rules;
  // Every function-symbol occurrence of all rules, repeats kept: rule by rule
  // in file order (strict and weak alike), left-hand side then right-hand side,
  // each side in pre-order.
  std::vector<std::string> symbols;
  std::vector<std::string> variables;   // as declared, repeats dropped
  std::optional<Strategy> strategy;
  std::optional<std::string> theory;    // raw text between "THEORY" and ")"
  std::optional<std::string> comment;   // raw text between "COMMENT" and ")"
};

enum class ProblemParseErrorKind {
  UnknownParseError,
  UnsupportedStrategy,
  FileReadError,
  UnsupportedDeclaration,
  SomeParseError,
};

struct ProblemParseError {
  ProblemParseErrorKind kind;
  std::string detail;  // "file:line:column: what went wrong", or the file system's complaint
};

// "SomeParseError", "FileReadError", ...
std::string_view errorKindName(ProblemParseErrorKind kind);

// The kind's name, a blank and the detail: the text a user sees.
std::string displayError(const ProblemParseError& e);

using ReadResult = std::variant<ProblemParseError, Problem>;

// Parses a whole text; `source` names it in error details.
ReadResult parseProblem(std::string_view text, const std::string& source);

// Reads the file at `path` and parses it. A file that cannot be opened or read
// gives a FileReadError, never an exception.
ReadResult readProblemFile(const std::string& path);

}  // namespace varnu::wst
