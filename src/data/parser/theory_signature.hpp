#pragma once
// The signature of the theory of a logic, read at run time from the SMT-LIB
// theory files: the theory's sorts, its function symbols, and which names are
// values of which sort.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/lctrs/logic.hpp"
#include "data/lctrs/names.hpp"
#include "data/lctrs/sort.hpp"
#include "data/parser/theory_grammar.hpp"

namespace varnu {

inline constexpr const char* kCoreTheoryPath = "./varnu-theories/Core.smt2";
inline constexpr const char* kIntsTheoryPath = "./varnu-theories/Ints.smt2";
inline constexpr const char* kRealsTheoryPath = "./varnu-theories/Reals.smt2";

// The value functions look at the name alone; they are pure, cheap, and safe
// to call from several threads at once.
struct TheorySignature {
  std::vector<Sort> theorySorts;
  std::function<std::optional<Sort>(const NFun&)> valueSort;
  std::function<bool(const NFun&)> valueCheck;
  std::map<NFun, std::pair<SortSignature, std::optional<Prop>>> logicFuns;
};

// Reads the theory files of the logic afresh (none without a logic) and
// builds its signature. Every failure ends the program.
TheorySignature pTheory(std::optional<Logic> logic);

// Opens, reads and parses one theory file; every failure ends the program,
// a syntax error with the parse-error report under the path as given.
TheoryFile readTheoryFile(const std::string& path);

// The signature built from already-read files: the Core file alone for
// `Core`, the Core file and the arithmetic file otherwise.
TheorySignature theorySignatureOf(Logic logic, const TheoryFile& core, const TheoryFile* arithmetic);

}  // namespace varnu
