// The syntax-error report, byte for byte: position line, gutter, source line,
// caret run, and the unexpected and expected items.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "data/parser/parse_error_report.hpp"
#include "data/parser/parser.hpp"

namespace varnu {
namespace {

// One table row: a name printed when the row fails, the input text, a grammar that must fail on
// it, and the exact report expected under the source name "in".
struct ReportCase {
  const char* name;
  std::string input;
  // The grammar takes the Parser by reference, so its steps move the same position and build the
  // same error state that errorReport reads afterwards.
  std::function<bool(Parser&)> grammar;
  std::string report;
};

// Accepts ASCII 0 to 9 only. Under the label "name" the report lists "name" in place of anything
// this predicate would produce.
bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

TEST(ParseErrorReport, Table) {
  // In the tab row, "\t" sends "a" to column 9, so the failing "b" is at column 10, and the echoed
  // line expands both tabs to spaces. In the line-10 row, the two-digit line number widens every
  // gutter by one column.
  const ReportCase cases[] = {
      {"empty input", "", [](Parser& p) { return p.string("("); },
       "in:1:1:\n"
       "  |\n"
       "1 | <empty line>\n"
       "  | ^\n"
       "unexpected end of input\n"
       "expecting '('\n"},
      {"token running past the line end", "abcde\nxyz",
       [](Parser& p) { return p.string("abc") && p.string("defgh"); },
       "in:1:4:\n"
       "  |\n"
       "1 | abcde\n"
       "  |    ^^^\n"
       "unexpected \"de<newline>xy\"\n"
       "expecting \"defgh\"\n"},
      {"tabs advance to the next tab stop", "\tab\tc",
       [](Parser& p) { return p.string("\ta") && p.string("x"); },
       "in:1:10:\n"
       "  |\n"
       "1 |         ab      c\n"
       "  |          ^\n"
       "unexpected 'b'\n"
       "expecting 'x'\n"},
      {"end of a text ending with a line feed", "ab\n",
       [](Parser& p) { return p.string("ab") && (p.skipSpace(";"), true) && p.string("c"); },
       "in:2:1:\n"
       "  |\n"
       "2 | <empty line>\n"
       "  | ^\n"
       "unexpected end of input\n"
       "expecting 'c'\n"},
      {"a wide gutter for line 10", "\n\n\n\n\n\n\n\n\n  x y",
       [](Parser& p) { return (p.skipSpace(";"), true) && p.string("x") && (p.skipSpace(";"), true) && p.endOfInput(); },
       "in:10:5:\n"
       "   |\n"
       "10 |   x y\n"
       "   |     ^\n"
       "unexpected 'y'\n"
       "expecting end of input\n"},
      {"items sorted, quoted ones first, joined with or", "z",
       [](Parser& p) {
         // "a" is offered twice but listed once, because expected items form a set. They are
         // ordered by rendered text, so the double-quoted "cd" comes before 'a' and 'b', and bare
         // words come last, joined with "or".
         return p.alt([&] { return p.string("b"); }, [&] { return p.string("a"); }, [&] { return p.string("cd"); },
                      [&] { return p.label("name", [&] { return p.satisfy(isDigit); }); },
                      [&] { return p.string("a"); }, [&] { return p.endOfInput(); });
       },
       "in:1:1:\n"
       "  |\n"
       "1 | z\n"
       "  | ^\n"
       "unexpected 'z'\n"
       "expecting \"cd\", 'a', 'b', end of input, or name\n"},
      {"no items at all", "x", [](Parser& p) { return p.choice(0, [](std::size_t) { return true; }); },
       "in:1:1:\n"
       "  |\n"
       "1 | x\n"
       "  | ^\n"
       "unknown parse error\n"},
      {"unexpected item without expected items", "x", [](Parser& p) { return p.hidden([&] { return p.string("y"); }); },
       "in:1:1:\n"
       "  |\n"
       "1 | x\n"
       "  | ^\n"
       "unexpected 'x'\n"},
      {"messages of explicit failures, one per line", "x",
       [](Parser& p) { return p.alt([&] { return p.failWith("second"); }, [&] { return p.failWith("first"); }); },
       "in:1:1:\n"
       "  |\n"
       "1 | x\n"
       "  | ^\n"
       "first\n"
       "second\n"},
      {"characters beyond ASCII count once", "\xC3\xA9t\xC3\xA9 x",
       [](Parser& p) { return p.string("\xC3\xA9t\xC3\xA9") && p.string("y"); },
       "in:1:4:\n"
       "  |\n"
       "1 | \xC3\xA9t\xC3\xA9 x\n"
       "  |    ^\n"
       "unexpected space\n"
       "expecting 'y'\n"},
  };
  // Each row gets a new Parser, so no position or error carries over from the row before.
  for (const auto& c : cases) {
    Parser p(c.input);
    // A grammar that succeeds leaves no error to report, so the row stops here instead of
    // comparing a meaningless report.
    ASSERT_FALSE(p.run([&] { return c.grammar(p); })) << c.name;
    EXPECT_EQ(p.errorReport("in"), c.report) << c.name;
  }
}

// Single characters are single-quoted unless they are white space or control characters, which get
// names. Longer tokens are double-quoted, with those characters shown as <name> inside.
TEST(ParseErrorReport, ItemRenderings) {
  const std::pair<ErrorItem, std::string> cases[] = {
      {ErrorItem::tokens("a"), "'a'"},
      {ErrorItem::tokens(" "), "space"},
      {ErrorItem::tokens("\t"), "tab"},
      {ErrorItem::tokens("\n"), "newline"},
      {ErrorItem::tokens("\r"), "carriage return"},
      {ErrorItem::tokens("\r\n"), "crlf newline"},
      {ErrorItem::tokens("\f"), "form feed"},
      {ErrorItem::tokens("\v"), "vertical tab"},
      {ErrorItem::tokens(std::string_view("\0", 1)), "null"},
      {ErrorItem::tokens("\x1b"), "escape"},
      {ErrorItem::tokens("\x1f"), "unit separator"},
      {ErrorItem::tokens("\x7f"), "delete"},
      {ErrorItem::tokens("\xC2\xA0"), "non-breaking space"},
      {ErrorItem::tokens("\xC3\xA9"), "'\xC3\xA9'"},
      {ErrorItem::tokens("ab"), "\"ab\""},
      {ErrorItem::tokens("a b"), "\"a b\""},
      {ErrorItem::tokens("a\tb\n"), "\"a<tab>b<newline>\""},
      {ErrorItem::tokens("\n\r"), "\"<newline><carriage return>\""},
      {ErrorItem::tokens("x\xC2\xA0"), "\"x<non-breaking space>\""},
      {ErrorItem::label("wrong sort identifier"), "wrong sort identifier"},
      {ErrorItem::endOfInput(), "end of input"},
  };
  // The expected text doubles as the failure message, which identifies the row.
  for (const auto& [item, text] : cases) EXPECT_EQ(renderErrorItem(item), text) << text;
}

}  // namespace
}  // namespace varnu
