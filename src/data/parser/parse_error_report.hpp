#pragma once
// The text a reader prints for a syntax error: the position line, the source
// line with a caret run under the offending item, and what was unexpected and
// what was expected, each line ended by a line feed.
#include <string>
#include <string_view>

#include "data/parser/parser.hpp"

namespace varnu {

// The report of error e in text, read under the given source name (usually
// the path as the caller passed it). Tabs count to the next column 8k + 1.
std::string renderParseError(std::string_view sourceName, std::string_view text, const ParseError& e);

// How an item is shown: a single character in single quotes or by its name
// ("space", "newline", ...), a longer sequence in double quotes with named
// characters as <name>, a label as itself, the end as "end of input".
std::string renderErrorItem(const ErrorItem& item);

}  // namespace varnu
