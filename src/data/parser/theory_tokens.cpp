/*
 * Token-level parsers for theory files. theorySpace treats whitespace and ";" line comments as
 * layout, and theoryKeyword matches text and then skips the layout after it. Identifier,
 * sort-name, integer and real parsers build on these. recogniseValue classifies a bare name as a
 * literal, a core value or no value without a Parser, using skipTheorySpace as its string-level
 * copy of the layout rule.
 */
#include "data/parser/theory_tokens.hpp"

#include <cstdlib>

#include "utils/fatal.hpp"

namespace varnu {

namespace {

bool isLayoutStop(char32_t c) { return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r'; }

// Unlike sort names, function identifiers may contain ".", "^", "*", "<", ">" and "?".
bool isFunctionIdentifierChar(char32_t c) {
  if (isLayoutStop(c)) return false;
  switch (c) {
    case U'(': case U')': case U',': case U':': case U';':
    case U'[': case U']': case U'{': case U'}':
      return false;
    default:
      return true;
  }
}

bool isAsciiChar(char32_t c) { return c < 0x80; }

// One or more digits under the label "integer"; the digit run itself offers
// "digit" to a failure right after it.
bool digitRun(Parser& p, std::string_view& run) {
  // The outer label names the whole token, while the inner "digit" is what a failure right after
  // the run expects.
  return p.label("integer", [&] { return p.takeWhile1(isAsciiDigit, "digit", &run); });
}

std::uint64_t digitValue(std::string_view digits) {
  std::uint64_t v = 0;
  // Decimal accumulation: "42" gives 4*10+2; only ASCII digits reach here because digitRun accepts
  // nothing else.
  for (char d : digits) v = v * 10 + static_cast<std::uint64_t>(d - '0');
  return v;
}

// digits, then "." digits with an optional exponent, or an exponent.
bool unsignedFloat(Parser& p) {
  std::string_view run;
  auto exponent = [&] {
    // An exponent is e or E, an optional sign and at least one digit, as in "1.5e-3" or "2E10".
    return p.satisfy([](char32_t c) { return c == U'e' || c == U'E'; }) &&
           p.optional([&] { return p.alt([&] { return p.string("+"); }, [&] { return p.string("-"); }); }) &&
           p.takeWhile1(isAsciiDigit, "digit", &run);
  };
  if (!p.takeWhile1(isAsciiDigit, "digit", &run)) return false;
  // After the integer part either a fraction or an exponent is required, so a bare "12" fails here
  // and realLiteral falls back to intLiteral.
  return p.alt(
      [&] {
        return p.string(".") && p.takeWhile1(isAsciiDigit, "digit", &run) &&
               p.optional([&] { return p.attempt(exponent); });
      },
      exponent);
}

// theorySpace over a bare string, for the value test.
std::size_t skipTheorySpace(std::string_view s, std::size_t i) {
  for (;;) {
    while (i < s.size()) {
      // Characters are decoded from UTF-8 so that any Unicode space counts, as in the Parser's
      // layout.
      DecodedChar c = decodeUtf8(s, i);
      if (!isUnicodeSpace(c.code)) break;
      i += c.length;
    }
    if (i >= s.size() || s[i] != ';') return i;
    std::size_t eol = s.find('\n', i);
    // The newline itself is left in place and skipped as space in the next round.
    i = eol == std::string_view::npos ? s.size() : eol;
  }
}

}  // namespace

bool isSortNameChar(char32_t c) {
  if (isLayoutStop(c)) return false;
  switch (c) {
    case U'(': case U')': case U',': case U'.': case U':': case U';': case U'[':
    case U']': case U'^': case U'*': case U'<': case U'>': case U'?':
      return false;
    default:
      return true;
  }
}

void theorySpace(Parser& p) { p.skipSpace(";"); }

bool theoryKeyword(Parser& p, std::string_view keyword) {
  if (!p.string(keyword)) return false;
  theorySpace(p);
  return true;
}

bool theoryFunctionIdentifier(Parser& p, std::string& out) {
  std::string_view run;
  // No label is given, so a failure offers no expected-token name.
  if (!p.takeWhile1(isFunctionIdentifierChar, {}, &run)) return false;
  // Only exact matches are rejected: "->" throws, but "-->" is an ordinary identifier.
  for (std::string_view reserved : {"->", "<--", "->*", "-><-"}) {
    if (run == reserved) throw FatalError{"wrong function identifier in theory file: " + std::string(run)};
  }
  out.assign(run);
  return true;
}

bool sortIdentifier(Parser& p, std::string& out) {
  return p.label("wrong sort identifier", [&] {
    std::string_view run;
    if (!p.takeWhile1(isSortNameChar, {}, &run)) return false;
    out.assign(run);
    theorySpace(p);
    return true;
  });
}

bool sortIdentifierList(Parser& p, std::vector<std::string>& out) {
  // Zero sorts is a success here; plainDeclaration rejects that case itself.
  return p.many([&] {
    std::string s;
    if (!sortIdentifier(p, s)) return false;
    out.push_back(std::move(s));
    return true;
  });
}

std::string_view upperCaseRun(Parser& p) { return p.takeWhile(isUnicodeUpper, "uppercase letter"); }

std::string_view letterRun(Parser& p) { return p.takeWhile(isUnicodeLetter, "letter"); }

bool asciiTail(Parser& p) {
  return p.many([&] { return p.label("ASCII character", [&] { return p.satisfy(isAsciiChar); }); }) &&
         p.endOfInput();
}

bool intLiteral(Parser& p, std::int64_t& out) {
  std::string_view run;
  bool negative = false;
  bool ok = p.alt(
      [&] {
        // The sign is a keyword, so layout may separate it from the digits: "- 5" gives -5.
        if (!theoryKeyword(p, "-")) return false;
        negative = true;
        return digitRun(p, run);
      },
      [&] { return digitRun(p, run); });
  if (!ok) return false;
  theorySpace(p);
  std::uint64_t v = digitValue(run);
  // "-12" gives v = 12 and out = -12.
  out = static_cast<std::int64_t>(negative ? 0 - v : v);
  return true;
}

bool realLiteral(Parser& p, double& out) {
  std::size_t numberStart = 0;
  bool negative = false;
  auto floatFrom = [&] {
    // The offset is taken after the sign and its layout, so only the unsigned text reaches strtod.
    numberStart = p.offset();
    return unsignedFloat(p);
  };
  auto realValue = [&] {
    std::string number(p.text().substr(numberStart, p.offset() - numberStart));
    double v = std::strtod(number.c_str(), nullptr);
    out = negative ? -v : v;
    theorySpace(p);
    return true;
  };
  // The alternatives are a signed float, an unsigned float and then an integer; the floats run
  // under attempt so that digits consumed by a failed float are re-read as an integer. "-1.5"
  // gives -1.5, "3e2" gives 300, and "7" gives 7.0.
  return p.alt(
      [&] {
        return p.attempt([&] {
          if (!theoryKeyword(p, "-")) return false;
          negative = true;
          return floatFrom();
        }) && realValue();
      },
      [&] {
        // Reset because the first alternative may have set it before failing.
        negative = false;
        return p.attempt(floatFrom) && realValue();
      },
      [&] {
        std::int64_t v;
        if (!intLiteral(p, v)) return false;
        out = static_cast<double>(v);
        return true;
      });
}

bool coreValueTest(std::string_view name) { return name == "true" || name == "false"; }

ValueKind recogniseValue(std::string_view name) {
  if (!name.empty() && name[0] == '-') {
    // The sign is consumed, so a failure from here on is no value at all.
    std::size_t i = skipTheorySpace(name, 1);
    return i < name.size() && isAsciiDigit(static_cast<unsigned char>(name[i])) ? ValueKind::Literal
                                                                                 : ValueKind::NoValue;
  }
  // Only the first character is checked, so "3abc" counts as a Literal.
  if (!name.empty() && isAsciiDigit(static_cast<unsigned char>(name[0]))) return ValueKind::Literal;
  return coreValueTest(name) ? ValueKind::CoreValue : ValueKind::NoValue;
}

}  // namespace varnu
