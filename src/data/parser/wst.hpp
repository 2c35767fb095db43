#pragma once
// Conversion of a WST problem into a one-sorted LCTRS over plain names, and the
// conversion mode's whole job: read a WST file and give its ARI text.
//
// Every rule gets the guard [true] (a constant named "true", not the built-in
// connective), every symbol and variable the same sort, and each symbol the
// arity of its occurrences in the rules as found by a scan over the rule
// sides: within a side a symbol is recorded before its arguments, the last
// argument first; the scan stops before the first side met once every symbol
// has been recorded. So when a symbol is used with several arities, the one
// recorded last wins.
#include <optional>
#include <string>
#include <string_view>

#include "data/lctrs/lctrs.hpp"
#include "data/lctrs/sort.hpp"
#include "data/parser/wst_reader.hpp"

namespace varnu {

using WstLCTRS = LCTRS<std::string, std::string>;

// The one-sorted system of a problem, all sorts `sort`, "Unit" when absent.
// Ends the program with "TRS has weak rules which are not supported for
// LCTRSs." when the problem has a weak rule, and with "Cannot determine arity
// of symbol " and the quoted name when a name of `symbols` occurs in no rule.
WstLCTRS wstToLCTRS(const std::optional<Sort>& sort, const wst::Problem& problem);

// Reads the WST file at `path`, converts it and returns its ARI text headed by
// the comment "Transformed TRS " + path; the caller prints it with a final
// line feed. A reader error ends the program with the error's display text.
// A conversion failure ends it after writing to standard output the lines of
// the ARI text that precede the failing point (the header, and the
// declarations before a symbol without arity), as if the text were streamed.
// Runs on its own large-stack thread, so deep terms are safe from any caller.
std::string wstFileToAri(const std::string& path);

// A name as a quoted string literal: between double quotes, '"' and '\'
// escaped with a backslash, control characters by their escape names (\n,
// \NUL, \DEL, ...), characters above code 127 as a backslash and the decimal
// code; "\&" keeps an escape apart from a following character that would
// otherwise extend it.
std::string quotedName(std::string_view name);

}  // namespace varnu
