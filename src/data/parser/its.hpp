#pragma once
// The reader of integer transition systems (ITS files, option --its):
//
//   (GOAL COMPLEXITY)
//   (STARTTERM (FUNCTIONSYMBOLS f))      <- the line after GOAL is skipped
//   (VAR x y)
//   (RULES
//     f(x, y) -> g(x - 1, y) :|: x > 0 && y >= x
//   )
//
// The reader always works in the logic QF_NIA and loads its theory files
// before it looks at the text. A name of the VAR section stands for a
// variable; every other name is a symbol of the system (entered in `funs`
// with an all-Int signature) unless it is applied as a theory symbol with
// the theory's arity. Variables are numbered from one counter over the whole
// file: first the VAR names, then the variables of each rule afresh.
//
// The reader's record is threaded through the whole parse and never rolled
// back; after a syntax error it is returned as the parse left it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/lctrs/lctrs.hpp"
#include "data/lctrs/logic.hpp"
#include "data/lctrs/names.hpp"
#include "data/lctrs/rule.hpp"
#include "data/lctrs/sort.hpp"
#include "data/lctrs/term.hpp"

namespace varnu::its {

using ItsTerm = Term<NFun, NVar>;
using ItsRule = ConstrainedRule<NFun, NVar>;

// The state of one read, field by field in record order.
struct ITSInput {
  std::optional<Logic> logic;
  std::map<NFun, std::optional<SortSignature>> funs;
  // One entry per distinct rule, each an empty map: the sorts of ITS
  // variables are left to sort inference.
  std::map<ItsRule, std::map<NVar, Sort>> varSort;
  std::map<NFun, std::pair<SortSignature, std::optional<Prop>>> logicFuns;
  std::function<bool(const NFun&)> valueCheck = [](const NFun&) { return false; };
  std::function<std::optional<Sort>(const NFun&)> valueSort = [](const NFun&) { return std::optional<Sort>{}; };
  std::vector<ItsRule> rules;
  // The next unused variable index.
  int64_t counter = 0;
  // Names of the rule being read (or of the VAR section) to their variables.
  std::map<std::string, NVar, std::less<>> transl;
  std::vector<Sort> theorySorts;
  // The names of the VAR section.
  std::set<std::string, std::less<>> varNames;
};

// The record every read starts from: nothing loaded, counter 0.
ITSInput emptyInput();

// What a read ended with: the syntax-error report (the whole message a user
// sees, ending with a line feed) or none, and the record as the parse left it.
struct ReadResult {
  std::optional<std::string> syntaxError;
  ITSInput input;
};

// Reads an ITS text: white space and comments, the file layout, the end of
// the input. sourceName names the text in a syntax-error report. The
// grammar's fatal conditions (a reserved word as a name, arguments applied to
// a variable or a value, terms nested too deeply) are thrown as FatalError;
// the theory files are loaded from the working directory, and a missing or
// malformed theory file ends the program. Recursion follows the nesting of
// the input: run deep inputs on a large stack.
ReadResult parseIts(std::string_view sourceName, std::string_view text);

// Reads the file at path with parseIts. A file that cannot be read and every
// fatal condition of the grammar end the program; a syntax error is returned.
ReadResult fromFile(const std::string& path);

// The reader's entry for the driver: fromFile, then every failure is fatal:
// a syntax error with its report, and a name used both as a symbol of `funs`
// and as a variable of a rule with "variables and function symbols are
// mixed.". Returns the final record; its `counter` is the first free index.
ITSInput readItsFile(const std::string& path);

// True when some name of a key of `funs` is also the name of a variable of
// some rule (case-sensitive; arities, indices and theory symbols play no part).
bool namesAreMixed(const ITSInput& input);

// The name-keyed rewrite system of the record; counter, transl and varNames
// are dropped, nothing is checked.
LCTRS<NFun, NVar> inputToLctrs(const ITSInput& input);

// Parentheses and argument lists may nest this deep; deeper input is a
// syntax error rather than a stack overflow.
inline constexpr std::size_t kMaxNesting = 200000;

}  // namespace varnu::its
