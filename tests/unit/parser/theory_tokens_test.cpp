// Tokens of theory files and the value test of the arithmetic logics.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "data/parser/theory_tokens.hpp"
#include "utils/fatal.hpp"

namespace varnu {
namespace {

// How a literal step ends on a whole name: read, failed without consuming,
// or failed after consuming.
enum class Outcome { Read, EmptyFailure, ConsumedFailure };

// An Outcome comes from whether the step succeeds and from the parser offset after a failure.
// Offset 0 means nothing was consumed.
template <class Step>
Outcome runOn(std::string_view name, Step step) {
  Parser p(name);
  if (p.run([&] { return step(p); })) return Outcome::Read;
  return p.offset() == 0 ? Outcome::EmptyFailure : Outcome::ConsumedFailure;
}

// This is the reference classification. A literal that reads means Literal. A failure after
// consuming, as with "-true", rules out a Core value. Only a failure with nothing consumed falls
// back to coreValueTest.
ValueKind byDefinition(std::string_view name, Outcome literal) {
  if (literal == Outcome::Read) return ValueKind::Literal;
  if (literal == Outcome::ConsumedFailure) return ValueKind::NoValue;
  return coreValueTest(name) ? ValueKind::CoreValue : ValueKind::NoValue;
}

TEST(TheoryValues, NamesOfTheArithmeticLogics) {
  const std::pair<const char*, ValueKind> cases[] = {
      // integers
      {"5", ValueKind::Literal}, {"-5", ValueKind::Literal}, {"007", ValueKind::Literal},
      {"5abc", ValueKind::Literal}, {"5.0", ValueKind::Literal}, {"x", ValueKind::NoValue},
      {"+5", ValueKind::NoValue}, {".5", ValueKind::NoValue}, {"-", ValueKind::NoValue},
      {"-x", ValueKind::NoValue}, {"", ValueKind::NoValue},
      // reals
      {"1.5", ValueKind::Literal}, {"-1.5", ValueKind::Literal}, {"1e3", ValueKind::Literal},
      {"2.5E-3", ValueKind::Literal}, {"2.5e", ValueKind::Literal}, {"12abc", ValueKind::Literal},
      // layout after the sign is skipped like in a theory file
      {"- 3", ValueKind::Literal}, {"-\x0b" "3", ValueKind::Literal}, {"-;c\n3", ValueKind::Literal},
      {"-;c 3", ValueKind::NoValue},
      // Core values, and a sign that rules them out
      {"true", ValueKind::CoreValue}, {"false", ValueKind::CoreValue}, {"-true", ValueKind::NoValue},
      {"truex", ValueKind::NoValue}, {"True", ValueKind::NoValue},
  };
  // "5abc" and "12abc" count because the literal reads a prefix of the name. "-;c 3" fails because
  // the comment runs to the end of the name, as no line feed ends it, and no digit is left.
  for (const auto& [name, kind] : cases) EXPECT_EQ(recogniseValue(name), kind) << name;
}

TEST(TheoryValues, FastTestAgreesWithTheLiteralTokens) {
  // The value test reads names by hand; it must decide exactly as running
  // intLiteral or realLiteral over the name would.
  const char* const names[] = {"0", "42", "-0", "-42", "- 4", "-\t4", "-;x\n4", "-;x", "-", "--1", "-+1", "+1",
                               "1.", "1.e5", "1e", "1e+", "1e+5", "1.5e-5x", ".5", "-.5", "x1", "true", "false",
                               "tru", "", "\xC2\xA0" "1", "-\xC2\xA0" "1", "\xD9\xA3", "1_000"};
  // For each name the integer and real literal steps must succeed or fail in the same way.
  // recogniseValue must then agree with byDefinition built from that outcome.
  for (const char* name : names) {
    Outcome asInt = runOn(name, [](Parser& p) {
      std::int64_t v;
      return intLiteral(p, v);
    });
    Outcome asReal = runOn(name, [](Parser& p) {
      double v;
      return realLiteral(p, v);
    });
    EXPECT_EQ(asInt, asReal) << name;
    EXPECT_EQ(recogniseValue(name), byDefinition(name, asInt)) << name;
  }
}

TEST(TheoryTokens, IntegerLiterals) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"5abc", 5}, {"007", 7}, {"- 3", -3}, {"-  ; comment\n 3", -3}, {"-12", -12},
  };
  for (const auto& [text, value] : cases) {
    Parser p(text);
    std::int64_t v = 0;
    // Layout, including a comment closed by a line feed, may sit between the sign and the digits.
    // Leading zeros are accepted.
    ASSERT_TRUE(p.run([&] { return intLiteral(p, v); })) << text;
    EXPECT_EQ(v, value) << text;
  }
  Parser p("-x");
  std::int64_t v;
  EXPECT_FALSE(p.run([&] { return intLiteral(p, v); }));
  // The '-' is consumed before the failure, so the error sits at offset 1 and only an integer is
  // expected. With no sign, as in "x" below, '-' is offered too.
  EXPECT_EQ(p.error().offset, 1u);
  EXPECT_EQ(p.errorReport("t"), "t:1:2:\n  |\n1 | -x\n  |  ^\nunexpected 'x'\nexpecting integer\n");

  Parser q("x");
  EXPECT_FALSE(q.run([&] { return intLiteral(q, v); }));
  EXPECT_EQ(q.errorReport("t"), "t:1:1:\n  |\n1 | x\n  | ^\nunexpected 'x'\nexpecting '-' or integer\n");
}

TEST(TheoryTokens, RealLiteralValues) {
  const std::pair<const char*, double> cases[] = {
      {"1.5", 1.5}, {"-1.5", -1.5}, {"1e3", 1000.0}, {"2.5E-3", 0.0025}, {"2.5e", 2.5}, {"12", 12.0}, {"- 12", -12.0},
  };
  for (const auto& [text, value] : cases) {
    Parser p(text);
    double v = 0;
    ASSERT_TRUE(p.run([&] { return realLiteral(p, v); })) << text;
    EXPECT_DOUBLE_EQ(v, value) << text;
  }
}

TEST(TheoryTokens, KeywordsAndIdentifiers) {
  Parser p(":left-assocx");
  // theoryKeyword matches a prefix and does not require a word boundary, so "x" is left over.
  EXPECT_TRUE(p.run([&] { return theoryKeyword(p, ":left-assoc"); }));
  EXPECT_EQ(p.rest(), "x");

  for (const char* name : {"->x", "-", "a?b.c", "=>", "<-", "\xC2\xA0" "x"}) {
    const std::string text = std::string(name) + " rest";
    Parser q(text);
    std::string out;
    ASSERT_TRUE(q.run([&] { return theoryFunctionIdentifier(q, out); })) << name;
    EXPECT_EQ(out, name);
  }
  // Reserved names do not make run return false. They throw FatalError from inside the step, so
  // only the catch block can pass.
  for (const char* reserved : {"->", "<--", "->*", "-><-"}) {
    const std::string text = std::string(reserved) + " Int";
    Parser q(text);
    std::string out;
    try {
      q.run([&] { return theoryFunctionIdentifier(q, out); });
      ADD_FAILURE() << reserved << " accepted";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.message, std::string("wrong function identifier in theory file: ") + reserved);
    }
  }

  // Sort names stop at . ^ * < > ? but not at braces.
  for (const auto& [text, name, rest] : {std::tuple{"Int.", "Int", "."}, std::tuple{"A^B", "A", "^B"},
                                         std::tuple{"{A} x", "{A}", "x"}, std::tuple{"S?", "S", "?"}}) {
    Parser q(text);
    std::string out;
    // Braces belong to a sort name, while '.', '^', '*', '<', '>' and '?' end it and stay in the
    // rest.
    ASSERT_TRUE(q.run([&] { return sortIdentifier(q, out); })) << text;
    EXPECT_EQ(out, name);
    EXPECT_EQ(q.rest(), rest);
  }
}

TEST(TheoryTokens, SpaceSkipsCommentsUpToTheEnd) {
  Parser p("  ; a comment without a line feed");
  // A comment that reaches the end with no line feed is still skipped whole, leaving end of input.
  EXPECT_TRUE(p.run([&] { return theorySpace(p), p.endOfInput(); }));
}

TEST(TheoryTokens, AsciiTailStopsAtOtherCharacters) {
  Parser p("abc \xC3\xA9");
  // asciiTail fails at the first non-ASCII character, here at byte offset 4, which is reported as
  // column 5.
  EXPECT_FALSE(p.run([&] { return asciiTail(p); }));
  EXPECT_EQ(p.errorReport("t"),
            "t:1:5:\n  |\n1 | abc \xC3\xA9\n  |     ^\nunexpected '\xC3\xA9'\nexpecting ASCII character or end of input\n");
}

}  // namespace
}  // namespace varnu
