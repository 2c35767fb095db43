// The ARI tokens on their own: where names, sort names and numerals end,
// what they expect when they are missing, reserved words, and layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "data/parser/ari_tokens.hpp"
#include "data/parser/parse_error_report.hpp"
#include "utils/fatal.hpp"

namespace varnu::ari {
namespace {

using Texts = std::vector<std::string>;

// Renders every expected item and sorts the texts, so the checks below do not depend on the order
// in which the parser recorded them.
Texts expectedTexts(const ParseError& e) {
  Texts out;
  for (std::size_t i = 0; i < e.expected.size(); ++i) out.push_back(renderErrorItem(e.expected[i]));
  std::sort(out.begin(), out.end());
  return out;
}

// An error with no unexpected item renders as "-", which no rendered item equals, so its absence
// still compares as a distinct value.
std::string unexpectedText(const ParseError& e) { return e.hasUnexpected ? renderErrorItem(e.unexpected) : "-"; }

TEST(AriTokens, FunctionNamesStopOnlyAtTheirOwnStopCharacters) {
  struct Case {
    const char* input;
    const char* name;
  };
  // Each case gives the prefix the name should consume, and an empty name means the call must
  // fail, as for "{A}". Vertical tab, form feed and no-break space stay inside a name, while '(',
  // '?', ',', ';', '[', ':' and the plain space end it. "rule1", "rules" and "f->g" show that
  // reserved words are refused only as whole names.
  const Case cases[] = {
      {"f(x", "f"},          {"a.b^c*d<e>", "a.b^c*d<e>"}, {"x?y", "x"},   {"{A}", ""},
      {"a\vb c", "a\vb"},    {"a\fb", "a\fb"},              {"a\u00a0b", "a\u00a0b"},
      {"p,q", "p"},          {"s;t", "s"},                  {"m[0]", "m"},  {"k:v", "k"},
      {"->>", "->>"},        {"rule1", "rule1"},            {"f->g", "f->g"}, {"rules", "rules"},
      {"ünï", "ünï"},
  };
  for (const auto& c : cases) {
    Parser p(c.input);
    std::string_view name;
    bool ok = p.run([&] { return functionIdentifier(p, name); });
    // Success is expected exactly when the case names a nonempty identifier.
    EXPECT_EQ(ok, *c.name != '\0') << c.input;
    if (ok) {
      EXPECT_EQ(name, c.name) << c.input;
    }
  }

  // No name here: the next character is unexpected and nothing is expected.
  Parser p(") x");
  std::string_view name;
  EXPECT_FALSE(p.run([&] { return functionIdentifier(p, name); }));
  EXPECT_EQ(unexpectedText(p.error()), "')'");
  EXPECT_TRUE(p.error().expected.empty());
}

TEST(AriTokens, ReservedWordsAreRefusedAsNames) {
  // Every input is a whole reserved word. Returning at all, true or false, counts as accepted
  // here; only a FatalError with this exact message passes.
  for (const char* word : {"->", "<--", "->*", "-><-", "meta-info", "comment", "format", "fun", "rule"}) {
    Parser p(word);
    std::string_view name;
    try {
      p.run([&] { return functionIdentifier(p, name); });
      ADD_FAILURE() << word << " was accepted";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, std::string("wrong function identifier: ") + word);
    }
  }
}

TEST(AriTokens, KeywordsNeedNoWordBoundaryAndOnlyReservedWordsAreKeywords) {
  Parser p("funf");
  // Only the prefix is compared, so "funf" matches "fun" and leaves "f" unread.
  EXPECT_TRUE(p.run([&] { return keyword(p, "fun"); }));
  EXPECT_EQ(p.rest(), "f");

  Parser q("xyz");
  EXPECT_FALSE(q.run([&] { return keyword(q, "(fo"); }));  // a mismatch is a plain failure
  Parser r("(fo");
  try {
    // The text matches here, unlike "xyz" above, and the test expects the refusal of a
    // non-reserved keyword as a FatalError rather than a failure.
    r.run([&] { return keyword(r, "(fo"); });
    ADD_FAILURE() << "(fo was accepted as a keyword";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "(fo is not a keyword.");
  }
}

TEST(AriTokens, SortNamesStopAtTheirOwnStopCharacters) {
  struct Case {
    const char* input;
    const char* sort;
    const char* rest;
  };
  // Sort names end at '.', ')', '^', '*', '<' and '?', and layout after them is consumed, so "Int
  // \n Bool" leaves "Bool". Braces belong to a sort name, unlike a function name.
  const Case cases[] = {
      {"Int.", "Int", "."},  {"{A} B", "{A}", "B"}, {"Int)", "Int", ")"},   {"a^b", "a", "^b"},
      {"a*b", "a", "*b"},    {"a<b", "a", "<b"},    {"L?x", "L", "?x"},     {"Int  \n Bool", "Int", "Bool"},
  };
  for (const auto& c : cases) {
    Parser p(c.input);
    Sort s;
    EXPECT_TRUE(p.run([&] { return ariSortIdentifier(p, s); })) << c.input;
    EXPECT_EQ(s, sort(c.sort)) << c.input;
    EXPECT_EQ(p.rest(), c.rest) << c.input;
  }

  Parser p("(Int)");
  Sort s;
  // A '(' cannot start a sort name, so the failure labels the spot "wrong sort identifier" and
  // reports '(' as unexpected.
  EXPECT_FALSE(p.run([&] { return ariSortIdentifier(p, s); }));
  EXPECT_EQ(unexpectedText(p.error()), "'('");
  EXPECT_EQ(expectedTexts(p.error()), Texts({"wrong sort identifier"}));

  // A list ends where a sort name cannot start, and offers one to the next
  // failure there.
  Parser q("Int Bool.");
  std::vector<Sort> sorts;
  EXPECT_FALSE(q.run([&] { return ariSortList(q, sorts) && ariSymbol(q, ")"); }));
  EXPECT_EQ(sorts, (std::vector<Sort>{sort("Int"), sort("Bool")}));
  // Offset 8 is the '.' after "Int Bool". The list's failed try for a third sort there is merged
  // with the missing ')' into one error.
  EXPECT_EQ(q.error().offset, 8u);
  EXPECT_EQ(expectedTexts(q.error()), Texts({"')'", "wrong sort identifier"}));
}

TEST(AriTokens, NumeralsWrapAndOfferMoreDigits) {
  struct Case {
    const char* digits;
    std::int64_t value;
  };
  // Digits accumulate modulo 2^64. 9223372036854775808 is 2^63 and reads as the minimum, and 2^64
  // + 1 reads as 1.
  const Case cases[] = {
      {"0", 0},
      {"007", 7},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"18446744073709551617", 1},  // 2^64 + 1
  };
  for (const auto& c : cases) {
    Parser p(c.digits);
    // The -99 sentinels show whether each call really wrote its result.
    std::int64_t v = -99, n = -99;
    EXPECT_TRUE(p.run([&] { return ariNumeral(p, v); })) << c.digits;
    EXPECT_EQ(v, c.value) << c.digits;
    Parser q(c.digits);
    EXPECT_TRUE(q.run([&] { return ariNegativeNumeral(q, n); })) << c.digits;
    // The expected negation is computed in unsigned arithmetic, so 0 stays 0 and the minimum maps
    // to itself without signed overflow.
    EXPECT_EQ(n, static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(c.value))) << c.digits;
  }

  Parser p("x");
  std::int64_t v;
  EXPECT_FALSE(p.run([&] { return ariNumeral(p, v); }));
  EXPECT_EQ(expectedTexts(p.error()), Texts({"integer"}));

  Parser q("12x");
  EXPECT_FALSE(q.run([&] { return ariNumeral(q, v) && ariSymbol(q, ")"); }));
  // Offset 2 is the 'x' after "12". The numeral still offers "digit" there, merged with the ')'
  // that was tried next.
  EXPECT_EQ(q.error().offset, 2u);
  EXPECT_EQ(expectedTexts(q.error()), Texts({"')'", "digit"}));
}

TEST(AriTokens, LayoutIsWhiteSpaceAndMetaInfoLinesOnly) {
  struct Case {
    const char* input;
    const char* rest;
  };
  // Layout covers Unicode spaces such as no-break and em space. A line is skipped to its newline
  // when it starts with "(meta-info", even "(meta-infos", but not "( meta-info" or "(meta-inf". A
  // quoted newline still ends the line, and a meta-info line without a newline consumes the rest.
  const Case cases[] = {
      {" \t\r\n\v\f\u00a0\u2003x", "x"},
      {"(meta-info (comment \"a\"))\n  (meta-info\n x", "x"},
      {"(meta-infos whatever\nx", "x"},
      {"( meta-info\nx", "( meta-info\nx"},
      {"(meta-info (comment \"two\nlines\"))\nx", "lines\"))\nx"},
      {"(meta-inf\nx", "(meta-inf\nx"},
      {"(meta-info at the end", ""},
  };
  for (const auto& c : cases) {
    Parser p(c.input);
    // The comma discards whatever ariSpace returns, so the lambda always succeeds and only the
    // position is checked.
    EXPECT_TRUE(p.run([&] { return ariSpace(p), true; })) << c.input;
    EXPECT_EQ(p.rest(), c.rest) << c.input;
  }

  // Layout adds nothing to what a following failure expects.
  Parser p("  x");
  // Skipping the two spaces leaves no expected items behind, so only '(' is listed.
  EXPECT_FALSE(p.run([&] { return ariSpace(p), ariSymbol(p, "("); }));
  EXPECT_EQ(expectedTexts(p.error()), Texts({"'('"}));
}

}  // namespace
}  // namespace varnu::ari
