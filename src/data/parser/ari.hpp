#pragma once
// The ARI reader: a rewrite system in the ARI format, read into a name-keyed
// system whose function symbols are (name, arity) and whose variables are
// (name, index).
//
//   (format LCTRS :logic QF_LIA)
//   (fun f 2 :sort (Int Int Int))
//   (rule (f x y) (f y x) :guard (> x y) :vars ((x Int)))
//
// The file is read in one pass: layout, the header, the theory of the
// header's logic (loaded before the header's ")" is looked at), the function
// declarations, the rules, the end of the input. The reader's state `Input`
// is carried through the whole parse and is also its result; a failed
// alternative of the grammar goes back in the text but keeps its changes to
// the state (a variable created there keeps its index).
//
// In a rule a name is, first match wins: a declared symbol, a theory symbol,
// a theory value, else a variable of the rule. Variables get their index from
// a file-wide counter at their first occurrence in a rule, so equal names in
// different rules are different variables.
//
// The driver calls `readAriFile` (every failure fatal) and turns the result
// into an LCTRS with `inputToLctrs`; `counter` is the first index free for
// fresh variables.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/lctrs/lctrs.hpp"
#include "data/lctrs/logic.hpp"
#include "data/lctrs/names.hpp"
#include "data/lctrs/rule.hpp"
#include "data/lctrs/sort.hpp"
#include "data/parser/parser.hpp"

namespace varnu::ari {

using AriTerm = Term<NFun, NVar>;
using AriRule = ConstrainedRule<NFun, NVar>;
using AriLCTRS = LCTRS<NFun, NVar>;

// The reader's state and result.
struct Input {
  // The logic of the header; absent when it names none.
  std::optional<Logic> logic;
  // The declared symbols, with the signature of their ":sort" part if any.
  std::map<NFun, std::optional<SortSignature>> funs;
  // The ":vars" sorts, for the rules that have such a part.
  std::map<AriRule, std::map<NVar, Sort>> varSort;
  // The theory of the logic: its symbols, value test and value sorts.
  std::map<NFun, std::pair<SortSignature, std::optional<Prop>>> logicFuns;
  std::function<bool(const NFun&)> valueCheck = [](const NFun&) { return false; };
  std::function<std::optional<Sort>(const NFun&)> valueSort = [](const NFun&) { return std::optional<Sort>{}; };
  // The rules in file order.
  std::vector<AriRule> rules;
  // The index the next new variable gets; never reset within a file.
  std::int64_t counter = 0;
  // The variables of the rule being read, by name; the reader keeps its
  // own table while it reads and leaves them here when the parse ends.
  std::map<std::string, NVar, std::less<>> transl;
  // The sorts of the theory.
  std::vector<Sort> theorySorts;
};

// The initial state: nothing declared, no theory, counter 0.
Input emptyInput();

// The name-keyed system of a read file; `counter` and `transl` are dropped.
// The second form moves the fields instead of copying them.
AriLCTRS inputToLctrs(const Input& input);
AriLCTRS inputToLctrs(Input&& input);

// State steps of the rule grammar. resetTransl forgets the variables of the
// previous rule. incrementCounter raises the counter by one; going past the
// largest 64-bit value raises FatalError.
void resetTransl(Input& input);
void incrementCounter(Input& input);

// The whole-file grammar over the parser's text, from the given state. A
// syntax failure returns false with the parser's error; the reader's fatal
// conditions (a reserved name, an application with the wrong number of
// arguments, a ":sort" part without sorts, a term nested deeper than
// kMaxNesting) raise FatalError; a theory file that cannot be read ends the
// program. A well-formed term is read without recursion; a malformed one is
// read again by recursive alternatives to find its error, so run this on a
// large stack.
bool ariFileParser(Parser& p, Input& input);

// The outcome of a parse: the syntax-error report when the parse failed,
// and the state as it stood when the parse ended.
struct ReadResult {
  std::optional<std::string> syntaxError;
  Input input;
};

// Parses an ARI text from emptyInput on a thread of its own with a large
// stack; positions in the report are named after sourceName. The reader's
// fatal conditions raise FatalError (see ariFileParser).
ReadResult parseAri(std::string_view sourceName, std::string_view text);

// Reads the file at path and parses it (the report names the path as
// given). Every failure other than a syntax error ends the program: a file
// that cannot be opened, read or decoded, a theory file that cannot be read,
// and the reader's fatal conditions.
ReadResult fromFile(const std::string& path);

// The driver's entry: fromFile with every failure fatal. A syntax error ends
// the program with its report, and a name used both as a declared symbol and
// as a variable with "variables and function symbols are mixed.". Returns
// the final state; its `counter` is the first index free for fresh variables.
Input readAriFile(const std::string& path);

// Whether some name of a declared symbol is also the name of a variable of
// some rule's sides or guard (theory symbols and names only listed under
// ":vars" do not count).
bool namesAreMixed(const Input& input);

// Applications may nest this deep in a term; deeper input ends the program
// (FatalError "terms nested more than 200000 levels deep") rather than
// risking the stack here or in the recursive passes over terms after reading.
inline constexpr std::size_t kMaxNesting = 200000;

}  // namespace varnu::ari
