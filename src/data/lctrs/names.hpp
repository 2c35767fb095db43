#pragma once
// Name-keyed identifiers used before sort inference: a function symbol is
// (name, arity) and a variable is (name, index). Ordered by name first, then
// by the number; rendered as name "_" number.
#include <cstdint>
#include <string>
#include <utility>

namespace varnu {

using NFun = std::pair<std::string, int64_t>;  // (name, arity)
using NVar = std::pair<std::string, int64_t>;  // (name, index)

}  // namespace varnu
