// Behaviour of the parser engine that the readers rely on: consumption and
// backtracking, merging of alternative errors, hints, labels, and a reader
// state that failed alternatives do not roll back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/parser/parse_error_report.hpp"
#include "data/parser/parser.hpp"
#include "utils/fatal.hpp"

namespace varnu {
namespace {

bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

// The expected items of an error, rendered and sorted as a report lists them.
std::vector<std::string> expectedTexts(const ParseError& e) {
  // Sorting makes the comparison independent of the order in which the engine stored the merged
  // items.
  std::vector<std::string> out;
  for (std::size_t i = 0; i < e.expected.size(); ++i) out.push_back(renderErrorItem(e.expected[i]));
  std::sort(out.begin(), out.end());
  return out;
}

// "-" stands for an error with no unexpected item. No rendered item equals "-", because a single
// "-" renders as "'-'".
std::string unexpectedText(const ParseError& e) { return e.hasUnexpected ? renderErrorItem(e.unexpected) : "-"; }

using Texts = std::vector<std::string>;

TEST(ParserEngine, AlternativeAfterConsumedFailureIsNotTried) {
  Parser p("abd");
  bool secondTried = false;
  EXPECT_FALSE(p.run([&] {
    // The first branch consumes "ab" and then fails on 'd'. Because input was consumed, alt
    // reports that failure at offset 2 and never runs the second branch.
    return p.alt([&] { return p.string("ab") && p.string("c"); },
                 [&] {
                   secondTried = true;
                   return p.string("abd");
                 });
  }));
  EXPECT_FALSE(secondTried);
  EXPECT_EQ(p.error().offset, 2u);
  EXPECT_EQ(expectedTexts(p.error()), Texts({"'c'"}));
}

TEST(ParserEngine, AttemptRestoresPositionButKeepsErrorOffset) {
  Parser p("abd");
  bool ok = p.run([&] {
    // attempt rewinds to offset 0 so "x" can be tried there. The failure at offset 2 is further
    // along, so it is the one kept.
    return p.alt([&] { return p.attempt([&] { return p.string("ab") && p.string("c"); }); },
                 [&] { return p.string("x"); });
  });
  EXPECT_FALSE(ok);
  // The furthest failure wins over the one at the start.
  EXPECT_EQ(p.error().offset, 2u);
  EXPECT_EQ(unexpectedText(p.error()), "'d'");
  EXPECT_EQ(expectedTexts(p.error()), Texts({"'c'"}));

  Parser q("abd");
  EXPECT_TRUE(q.run([&] {
    // After the rewind, "abd" matches all three characters and the parse ends at offset 3.
    return q.alt([&] { return q.attempt([&] { return q.string("ab") && q.string("c"); }); },
                 [&] { return q.string("abd"); });
  }));
  EXPECT_EQ(q.offset(), 3u);
}

TEST(ParserEngine, FailuresAtOnePositionUniteExpectedAndKeepLongestUnexpected) {
  Parser p("xyz");
  // Both branches fail at offset 0, so their expected items are united. The unexpected text is the
  // longest token tried: "bcd" has three characters, so three characters of input are shown.
  EXPECT_FALSE(p.run([&] { return p.alt([&] { return p.string("a"); }, [&] { return p.string("bcd"); }); }));
  EXPECT_EQ(p.error().offset, 0u);
  EXPECT_EQ(unexpectedText(p.error()), "\"xyz\"");
  EXPECT_EQ(expectedTexts(p.error()), Texts({"\"bcd\"", "'a'"}));

  Parser q("xy");
  // Only two characters remain, so the three-character attempt shows just "xy".
  EXPECT_FALSE(q.run([&] { return q.alt([&] { return q.string("a"); }, [&] { return q.string("bcd"); }); }));
  // A token at the end of the text names only what is left.
  EXPECT_EQ(unexpectedText(q.error()), "\"xy\"");

  Parser r("");
  EXPECT_FALSE(r.run([&] { return r.alt([&] { return r.string("a"); }, [&] { return r.string("bcd"); }); }));
  EXPECT_EQ(unexpectedText(r.error()), "end of input");
}

// An optional step that matched nothing leaves its token as a hint, but only while the position is
// unchanged. For "ay": '-' fails at 0, "a" moves to 1, '+' fails at 1, then "x" fails at 1, so '+'
// and 'x' are expected and '-' is not. For "a+y", '+' consumed a character, so only 'x' remains.
TEST(ParserEngine, SkippedOptionalStepsAreExpectedAtTheSamePosition) {
  struct Case {
    const char* input;
    std::size_t offset;
    Texts expected;
  };
  // optional "-", "a", optional "+", then "x"
  const Case cases[] = {
      {"y", 0, {"'-'", "'a'"}},
      {"ay", 1, {"'+'", "'x'"}},
      {"-ay", 2, {"'+'", "'x'"}},
      {"a+y", 2, {"'x'"}},
  };
  for (const auto& c : cases) {
    Parser p(c.input);
    EXPECT_FALSE(p.run([&] {
      return p.optional([&] { return p.string("-"); }) && p.string("a") && p.optional([&] { return p.string("+"); }) &&
             p.string("x");
    })) << c.input;
    EXPECT_EQ(p.error().offset, c.offset) << c.input;
    EXPECT_EQ(expectedTexts(p.error()), c.expected) << c.input;
  }
}

TEST(ParserEngine, HintsFromAFailureElsewhereAreNotOffered) {
  // The optional part backtracks from a failure at offset 2; that error is
  // dropped, and the failure of "x" at offset 0 must not list its "c".
  Parser p("abz");
  EXPECT_FALSE(p.run([&] {
    // The attempt fails at offset 2 and rewinds. optional then succeeds empty and drops that
    // error, so "x" fails alone at offset 0.
    return p.optional([&] { return p.attempt([&] { return p.string("ab") && p.string("c"); }); }) && p.string("x");
  }));
  EXPECT_EQ(p.error().offset, 0u);
  EXPECT_EQ(unexpectedText(p.error()), "'a'");
  EXPECT_EQ(expectedTexts(p.error()), Texts({"'x'"}));
}

TEST(ParserEngine, LabelsRenameAndHiddenStepsExpectNothing) {
  auto integer = [](Parser& p) {
    std::string_view run;
    // On failure at its start, the label replaces the inner "digit" item with "integer".
    return p.label("integer", [&] { return p.takeWhile1(isDigit, "digit", &run); });
  };
  Parser p("x");
  EXPECT_FALSE(p.run([&] { return integer(p); }));
  EXPECT_EQ(expectedTexts(p.error()), Texts({"integer"}));

  // After a successful run its own label is still a hint.
  Parser q("12x");
  // takeWhile1 stops before 'x' at offset 2. Its "digit" hint is still valid there and is listed
  // with ')', without the outer label.
  EXPECT_FALSE(q.run([&] { return integer(q) && q.string(")"); }));
  EXPECT_EQ(q.error().offset, 2u);
  EXPECT_EQ(expectedTexts(q.error()), Texts({"')'", "digit"}));

  // Layout consumed in between drops it; unconsumed layout adds nothing.
  Parser r("12 x");
  // skipSpace consumes the blank and moves to offset 3, so the "digit" hint from offset 2 no
  // longer applies.
  EXPECT_FALSE(r.run([&] { return integer(r) && (r.skipSpace(";"), true) && r.string(")"); }));
  EXPECT_EQ(expectedTexts(r.error()), Texts({"')'"}));

  Parser s("ab");
  // hidden keeps the unexpected item but contributes no expected items.
  EXPECT_FALSE(s.run([&] { return s.hidden([&] { return s.string("x"); }); }));
  EXPECT_EQ(unexpectedText(s.error()), "'a'");
  EXPECT_TRUE(s.error().expected.empty());

  // A label over an optional part that did not match stands for its hints.
  Parser t("q");
  EXPECT_FALSE(t.run([&] {
    // The optional "-" matched nothing at offset 0. The label turns its '-' hint into "sign", next
    // to '1', which fails at the same offset.
    return t.label("sign", [&] { return t.optional([&] { return t.string("-"); }); }) && t.string("1");
  }));
  EXPECT_EQ(expectedTexts(t.error()), Texts({"'1'", "sign"}));
}

TEST(ParserEngine, OptionalKeywordPatternOfTheAriHeader) {
  // label L (optional (attempt (":logic" name))) then ")": a wrong keyword
  // leaves L expected, a wrong logic name after ":logic" leaves only ")".
  const std::string_view kLabel = "we only allow QF_LIA, QF_NIA or QF_LRA for now";
  auto header = [&](Parser& p) {
    auto sp = [&] { return p.skipSpace("(meta-info"), true; };
    // The label only renames hints that are still at offset 0 when ")" fails.
    return p.label(kLabel,
                   [&] {
                     return p.optional([&] {
                       return p.attempt([&] {
                         return p.string(":logic") && sp() &&
                                p.alt([&] { return p.string("QF_LIA"); }, [&] { return p.string("QF_NIA"); }) && sp();
                       });
                     });
                   }) &&
           p.string(")");
  };
  // ":logic" fails on ":logc" at offset 0, so that hint is still in place and the label renames
  // it.
  Parser p(":logc QF_LIA)");
  EXPECT_FALSE(p.run([&] { return header(p); }));
  EXPECT_EQ(p.error().offset, 0u);
  EXPECT_EQ(expectedTexts(p.error()), Texts({"')'", std::string(kLabel)}));

  // ":logic" is consumed, and the logic name fails at offset 7. The attempt rewinds and optional
  // drops that error, so only ')' is expected at 0, and the unexpected item is one character, the
  // length of ")".
  Parser q(":logic QF_BV)");
  EXPECT_FALSE(q.run([&] { return header(q); }));
  EXPECT_EQ(q.error().offset, 0u);
  EXPECT_EQ(unexpectedText(q.error()), "':'");
  EXPECT_EQ(expectedTexts(q.error()), Texts({"')'"}));

  Parser r(":logic QF_NIA)");
  EXPECT_TRUE(r.run([&] { return header(r) && r.endOfInput(); }));
}

TEST(ParserEngine, ManyEndsQuietlyOrFailsAfterConsumption) {
  int pairs = 0;
  // The counter rises only after both "a" and "b" have matched.
  auto pair = [&](Parser& p) { return p.string("a") && p.string("b") && (++pairs, true); };
  Parser p("ababx");
  // The third pair fails on 'x' without consuming, so many ends with success. endOfInput then
  // fails at offset 4, alongside the 'a' hint.
  EXPECT_FALSE(p.run([&] { return p.many([&] { return pair(p); }) && p.endOfInput(); }));
  EXPECT_EQ(pairs, 2);
  EXPECT_EQ(p.error().offset, 4u);
  EXPECT_EQ(expectedTexts(p.error()), Texts({"'a'", "end of input"}));

  Parser q("abac");
  // The third pair consumes "a" and then fails on 'c' at offset 3. Because input was consumed, the
  // whole many fails.
  EXPECT_FALSE(q.run([&] { return q.many([&] { return pair(q); }); }));
  EXPECT_EQ(q.error().offset, 3u);
  EXPECT_EQ(expectedTexts(q.error()), Texts({"'b'"}));

  // A repeated step that succeeds without consuming ends the loop.
  Parser r("x");
  int calls = 0;
  // A step that succeeds without consuming stops the loop after one call, instead of repeating
  // forever.
  EXPECT_TRUE(r.run([&] { return r.many([&] { return ++calls, true; }); }));
  EXPECT_EQ(calls, 1);
}

TEST(ParserEngine, StateChangesOfFailedAlternativesStay) {
  struct State {
    int counter = 0;
  } state;
  Parser p("f(x]");
  bool ok = p.run([&] {
    return p.alt(
        [&] {
          return p.attempt([&] {
            // attempt rewinds the input but not this counter. Both increments made before "x)"
            // failed remain after the second branch succeeds.
            ++state.counter;
            return p.string("f(") && (++state.counter, true) && p.string("x)");
          });
        },
        [&] { return p.string("f(x]"); });
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(state.counter, 2);
}

TEST(ParserEngine, FatalErrorsAreNeverCaughtByBacktracking) {
  Parser p("rule");
  bool secondTried = false;
  try {
    p.run([&] {
      // A FatalError thrown inside attempt passes through alt and run. Backtracking does not catch
      // it, so the second branch never runs.
      return p.alt([&] { return p.attempt([&]() -> bool { throw FatalError{"wrong function identifier: rule"}; }); },
                   [&] { return secondTried = true; });
    });
    FAIL() << "no FatalError";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.message, "wrong function identifier: rule");
  }
  EXPECT_FALSE(secondTried);
}

TEST(ParserEngine, ChoiceWithoutAlternativesIsAnUnknownError) {
  Parser p("x");
  // With zero alternatives there is nothing unexpected and nothing expected. The report for this
  // case is "unknown parse error".
  EXPECT_FALSE(p.run([&] { return p.choice(0, [](std::size_t) { return true; }); }));
  EXPECT_FALSE(p.error().hasUnexpected);
  EXPECT_TRUE(p.error().expected.empty());
}

TEST(ParserEngine, FancyFailureWinsAtItsOffset) {
  Parser p("ab");
  // Both branches fail at offset 0. The failWith message wins and marks the error fancy, and the
  // report prints its messages in place of the unexpected and expected lines.
  EXPECT_FALSE(p.run([&] { return p.alt([&] { return p.failWith("no such thing"); }, [&] { return p.string("x"); }); }));
  EXPECT_TRUE(p.error().fancy);
  EXPECT_EQ(p.error().messages, std::vector<std::string>({"no such thing"}));
}

TEST(ParserEngine, ItemSetsGrowBeyondTheirInlineStorage) {
  static const char* const kTokens[] = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11"};
  Parser p("zz");
  // All twelve distinct tokens fail at offset 0, so the expected set holds twelve items. The copy
  // below must carry every one of them.
  EXPECT_FALSE(p.run([&] { return p.choice(std::size(kTokens), [&](std::size_t i) { return p.string(kTokens[i]); }); }));
  EXPECT_EQ(p.error().expected.size(), std::size(kTokens));
  ParseError copy = p.error();
  EXPECT_EQ(expectedTexts(copy), expectedTexts(p.error()));
}

TEST(ParserEngine, ColumnsAndUnexpectedTokensCountCharactersNotBytes) {
  Parser p("éé x");
  // "é" takes two bytes in UTF-8 but counts as one character, so the failure is at column 2. The
  // unexpected text is two characters, the length of "ab", not two bytes.
  EXPECT_FALSE(p.run([&] { return p.string("é") && p.string("ab"); }));
  EXPECT_EQ(unexpectedText(p.error()), "\"é \"");
  EXPECT_EQ(p.errorReport("s").substr(0, 7), "s:1:2:\n");
}

}  // namespace
}  // namespace varnu
