#pragma once
// The grammar of an SMT-LIB theory file. It does not read the theory syntax as
// a whole: it skips raw text up to ":sorts" and ":funs", reads the two lists
// that follow them, and accepts any other part of the file as ASCII text.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/lctrs/logic.hpp"
#include "data/lctrs/names.hpp"
#include "data/lctrs/sort.hpp"
#include "data/parser/parser.hpp"

namespace varnu {

// One function declaration: (name, number of argument sorts) and its
// signature with the optional attribute.
using TheoryDeclaration = std::pair<NFun, std::pair<SortSignature, std::optional<Prop>>>;

// What one theory file declares: its main sort and its function declarations
// in file order (repeats kept).
struct TheoryFile {
  Sort mainSort;
  std::vector<TheoryDeclaration> declarations;
};

// The main sort from the names of the ":sorts" entries: the first name, or
// the sort parameter A when there is no name or only one empty name.
Sort theoryMainSort(const std::vector<std::string>& names);

// Reads a whole theory file at the parser's position into out. A declaration
// without sorts and a reserved function name raise FatalError.
bool theoryFileParser(Parser& p, TheoryFile& out);

// Parses the text of a theory file; a syntax error raises FatalError carrying
// the parse-error report under the given source name.
TheoryFile parseTheoryFile(std::string_view sourceName, std::string_view text);

}  // namespace varnu
