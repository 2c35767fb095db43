/*
 * Reads ARI tokens straight from the parser's position, with no tokenising pass. Fixed words and
 * sort names skip the layout after them through skipSpace, which also drops "(meta-info" line
 * comments. A function name is bounded by an ASCII stop table and checked as a whole run against
 * the reserved arrows and keywords. Numerals fold their digits into an unsigned value and convert
 * it to signed.
 */
#include "data/parser/ari_tokens.hpp"

#include <array>
#include <string>

#include "data/parser/theory_tokens.hpp"
#include "utils/fatal.hpp"

namespace varnu::ari {

namespace {

// Only these four are layout stops for names; other white space, such as vertical tab or U+00A0,
// is part of a function name.
bool isLayoutStop(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r'; }

std::uint64_t digitValue(std::string_view digits) {
  std::uint64_t v = 0;
  // Unsigned arithmetic wraps modulo 2^64 on over-long runs; "123" folds as 1, 12, 123.
  for (char d : digits) v = v * 10 + static_cast<std::uint64_t>(d - '0');
  return v;
}

// Every reserved word starts with one of - < m c f : r; most names are
// refused by that test alone.
bool isReservedName(std::string_view run) {
  // run is never empty here, since takeWhile1 reads at least one character.
  switch (run[0]) {
    case '-': case '<': case 'm': case 'c': case 'f': case ':': case 'r':
      break;
    default:
      return false;
  }
  for (std::string_view w : kReservedArrows) {
    if (run == w) return true;
  }
  for (std::string_view w : kKeywords) {
    if (run == w) return true;
  }
  return false;
}

}  // namespace

bool isFunctionIdentifierChar(char32_t c) {
  if (isLayoutStop(c)) return false;
  switch (c) {
    case U'(': case U')': case U',': case U':': case U';':
    case U'[': case U']': case U'{': case U'}': case U'?':
      return false;
    default:
      return true;
  }
}

bool isSortIdentifierChar(char32_t c) { return isSortNameChar(c); }

void ariSpace(Parser& p) { p.skipSpace("(meta-info"); }

bool ariSymbol(Parser& p, std::string_view t) {
  if (!p.string(t)) return false;
  ariSpace(p);
  return true;
}

bool keyword(Parser& p, std::string_view k) {
  if (!ariSymbol(p, k)) return false;
  for (std::string_view w : kKeywords) {
    if (w == k) return true;
  }
  // The text has already matched, yet a k missing from kKeywords still ends the program.
  throw FatalError{std::string(k) + " is not a keyword."};
}

bool functionIdentifier(Parser& p, std::string_view& out) {
  // Names make up most of a file: the stop characters are all ASCII, so a
  // table answers for them and every other character belongs to a name.
  static constexpr auto kStops = [] {
    std::array<bool, 128> t{};
    for (char c : std::string_view(" \t\n\r(),:;[]{}?")) t[static_cast<unsigned char>(c)] = true;
    return t;
  }();
  // Testing c >= 128 first keeps the table index in range; every non-ASCII character counts as a
  // name character.
  auto nameChar = [](char32_t c) { return c >= 128 || !kStops[c]; };
  std::string_view run;
  if (!p.takeWhile1(nameChar, {}, &run)) return false;
  // The whole run is compared, so "->x" is an ordinary name while "->" alone is refused.
  if (isReservedName(run)) throw FatalError{"wrong function identifier: " + std::string(run)};
  out = run;
  return true;
}

bool ariSortIdentifier(Parser& p, Sort& out) {
  return p.label("wrong sort identifier", [&] {
    std::string_view run;
    if (!p.takeWhile1(isSortIdentifierChar, {}, &run)) return false;
    out = sort(std::string(run));
    ariSpace(p);
    return true;
  });
}

bool ariSortList(Parser& p, std::vector<Sort>& out) {
  return p.many([&] {
    Sort s;
    if (!ariSortIdentifier(p, s)) return false;
    out.push_back(std::move(s));
    return true;
  });
}

bool ariNumeral(Parser& p, std::int64_t& out) {
  std::string_view run;
  if (!p.label("integer", [&] { return p.takeWhile1(isAsciiDigit, "digit", &run); })) return false;
  out = static_cast<std::int64_t>(digitValue(run));
  return true;
}

bool ariNegativeNumeral(Parser& p, std::int64_t& out) {
  std::string_view run;
  if (!p.label("integer", [&] { return p.takeWhile1(isAsciiDigit, "digit", &run); })) return false;
  // The subtraction wraps before the cast: "5" gives 2^64 - 5, which converts to -5.
  out = static_cast<std::int64_t>(0 - digitValue(run));
  return true;
}

}  // namespace varnu::ari
