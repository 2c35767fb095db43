#pragma once
// Names and values as they are written on the solver channel. A name that is
// not an SMT-LIB simple symbol (a numeral read as a variable name, a name with
// '"' or '#', a reserved word) would make the solver misread the rest of the
// dialogue, so it is sent as a quoted symbol instead.
#include <string>
#include <string_view>

#include "rewriting/sexpr.hpp"

namespace varnu {

// True for a legal SMT-LIB simple symbol: a non-empty run of letters, digits
// and ~ ! @ $ % ^ & * _ - + = < > . ? / that does not start with a digit and
// is not a reserved word.
bool isSimpleSymbol(std::string_view name);

// The name unchanged when it is a simple symbol, otherwise "|name|". A name
// that no quoted symbol can hold (it contains '|', '\' or a control
// character) ends the run with a fatal error before anything is sent.
// For names of variables, of user symbols and of sorts; never for values.
std::string smtSymbol(std::string_view name);

// A value symbol on the solver channel: a negative numeral or decimal such as
// -1 becomes the list (- 1), which every solver accepts; any other value text
// is the atom unchanged.
SExpr smtValue(std::string_view value);

}  // namespace varnu
