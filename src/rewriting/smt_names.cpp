/*
 * Decides whether a name can reach the solver as an SMT-LIB simple symbol and wraps it in bars
 * otherwise, stopping the run when no quoted form can hold it. Values go through smtValue, which
 * turns a negative number into a negation list.
 */
#include "rewriting/smt_names.hpp"

#include <algorithm>
#include <array>

#include "utils/fatal.hpp"

namespace varnu {

namespace {

// SMT-LIB 2.6 reserved words: the general ones and the command names.
constexpr std::array<std::string_view, 43> kReserved = {
    "!", "_", "as", "BINARY", "DECIMAL", "exists", "HEXADECIMAL", "forall", "let", "match",
    "NUMERAL", "par", "STRING", "assert", "check-sat", "check-sat-assuming", "declare-const",
    "declare-datatype", "declare-datatypes", "declare-fun", "declare-sort", "define-fun",
    "define-fun-rec", "define-funs-rec", "define-sort", "echo", "exit", "get-assertions",
    "get-assignment", "get-info", "get-model", "get-option", "get-proof",
    "get-unsat-assumptions", "get-unsat-core", "get-value", "pop", "push", "reset",
    "reset-assertions", "set-info", "set-logic", "set-option"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isSymbolChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c)) return true;
  return std::string_view("~!@$%^&*_-+=<>.?/").find(c) != std::string_view::npos;
}

// Accepts "12" and "1.5". Rejects "1.", ".5" and "1.2.3", since the part after the first dot must
// be all digits.
bool isNumber(std::string_view s) {
  // A numeral, or a decimal with digits on both sides of the point.
  auto dot = s.find('.');
  auto digits = [](std::string_view d) { return !d.empty() && std::all_of(d.begin(), d.end(), isDigit); };
  if (dot == std::string_view::npos) return digits(s);
  return digits(s.substr(0, dot)) && digits(s.substr(dot + 1));
}

}  // namespace

bool isSimpleSymbol(std::string_view name) {
  if (name.empty() || isDigit(name.front())) return false;
  if (!std::all_of(name.begin(), name.end(), isSymbolChar)) return false;
  // The reserved-word match is exact and case-sensitive: "Assert" passes, "assert" does not.
  return std::find(kReserved.begin(), kReserved.end(), name) == kReserved.end();
}

std::string smtSymbol(std::string_view name) {
  if (isSimpleSymbol(name)) return std::string(name);
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (c == '|' || c == '\\' || u < 0x20 || u == 0x7F) {
      fatal("The name \"" + std::string(name) +
            "\" cannot be sent to the SMT solver: a quoted symbol cannot hold '|', '\\' or control characters.");
    }
  }
  std::string out = "|";
  out += name;
  out += '|';
  return out;
}

SExpr smtValue(std::string_view value) {
  // "-1.5" becomes the list (- 1.5). The text "-" alone and "--1" both stay single atoms, because
  // "-" is too short and "-1" is not a number.
  if (value.size() > 1 && value.front() == '-' && isNumber(value.substr(1))) {
    return SExpr::List({SExpr::Atom("-"), SExpr::Atom(std::string(value.substr(1)))});
  }
  return SExpr::Atom(std::string(value));
}

}  // namespace varnu
