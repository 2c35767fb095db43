// The WST problem reader: sections, terms, variables, and its error values.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/parser/wst_reader.hpp"
#include "utils/large_stack.hpp"

namespace varnu::wst {
namespace {

// The trailing slash lets fixture names be appended directly; the bare value is also read as a
// directory in FilesThatCannotBeRead, where the expected detail therefore reads ".../wst/: Is a
// directory".
const std::string kFixtures = std::string(VARNU_SOURCE_DIR) + "/tests/unit/parser/fixtures/wst/";

// Reads in binary mode so CR LF line ends reach the parser unchanged; a file that cannot be opened
// yields empty text, which the prefix test catches with ASSERT_FALSE.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Variables carry a "?" so that a constant and a variable never look alike.
void render(std::string& out, const WstTerm& t) {
  // Recurses over the term tree, writing arguments left to right, so the output follows the term's
  // pre-order.
  if (t.isVar()) {
    out += "?" + t.var();
    return;
  }
  out += t.root();
  // A constant is written without parentheses, so "f()" and "f" render alike; the case "(RULES f()
  // -> f)" expects "f -> f" for this reason.
  if (t.arity() == 0) return;
  out += '(';
  for (std::size_t i = 0; i < t.arity(); ++i) {
    if (i) out += ',';
    render(out, t.arg(i));
  }
  out += ')';
}

// Rules are separated by "; ", so an empty rule list renders as the empty string, which is what
// the cases with no rules compare against.
std::string render(const std::vector<WstRule>& rules) {
  std::string out;
  for (const auto& r : rules) {
    if (!out.empty()) out += "; ";
    render(out, r.lhs);
    out += " -> ";
    render(out, r.rhs);
  }
  return out;
}

std::string joined(const std::vector<std::string>& xs) {
  std::string out;
  for (const auto& x : xs) out += (out.empty() ? "" : " ") + x;
  return out;
}

// Parses under the name "t.trs", the prefix every expected detail starts with; an error records a
// non-fatal failure and returns an empty Problem, so a table loop goes on with the remaining
// cases.
Problem parsed(std::string_view text) {
  ReadResult r = parseProblem(text, "t.trs");
  if (const auto* e = std::get_if<ProblemParseError>(&r)) {
    ADD_FAILURE() << "unexpected error: " << displayError(*e);
    return {};
  }
  return std::get<Problem>(std::move(r));
}

TEST(WstReader, ReadsEverySectionOfAFile) {
  ReadResult r = readProblemFile(kFixtures + "full.trs");
  // The streamed message is evaluated only when the assertion fails, so std::get on the error
  // alternative cannot throw when the file is read.
  ASSERT_TRUE(std::holds_alternative<Problem>(r)) << displayError(std::get<ProblemParseError>(r));
  const Problem& p = std::get<Problem>(r);
  // Symbols below are listed once per occurrence, not once per name: "g", "h", "a", "f" and "c"
  // each appear more than once.
  EXPECT_EQ(render(p.rules.strictRules), "f(?x,g(?y)) -> ?x; c -> f(c,b)");
  EXPECT_EQ(render(p.rules.weakRules), "h(a) -> g(h(a))");
  // Rule by rule in file order, strict and weak alike, each side in pre-order.
  EXPECT_EQ(joined(p.symbols), "f g h a g h a c f c b");
  // Variables are listed as declared names, without the "?" that render adds.
  EXPECT_EQ(joined(p.variables), "x y");
  EXPECT_EQ(p.strategy, Strategy::Innermost);
  EXPECT_EQ(p.theory, "(AC plus)");
  EXPECT_EQ(p.comment, "an example by \"someone\" (see p. 3)");
}

TEST(WstReader, TermsAndLayout) {
  struct Case {
    const char* text;
    const char* strict;
    const char* weak;
  };
  // Rules need no separator between them, since each arrow splits a left side from a right side;
  // several RULES sections add up in order, and "->=" puts a rule among the weak rules.
  const Case cases[] = {
      {"", "", ""},
      {" \n\t\r\n ", "", ""},
      {"(RULES)", "", ""},
      {"(VAR x)", "", ""},
      {"(RULES f() -> f)", "f -> f", ""},
      {"(VAR x)(RULES f(\n x\t,x ) -> x)", "f(?x,?x) -> ?x", ""},
      {"(RULES f (a , b) ->= g)", "", "f(a,b) -> g"},
      // Undeclared names are symbols, whatever they look like.
      {"(RULES +(0, s(y)) -> s(+(0,y)))", "+(0,s(y)) -> s(+(0,y))", ""},
      // A VAR section counts wherever it stands.
      {"(RULES f(x) -> x)(VAR x)", "f(?x) -> ?x", ""},
      {"(VAR x)(VAR y x)(RULES f(x) -> y)", "f(?x) -> ?y", ""},
      // Arrows are only arrows when they stand alone.
      {"(RULES a->b -> c)", "a->b -> c", ""},
      {"(RULES a -> b b ->= a c -> c)", "a -> b; c -> c", "b -> a"},
      {"(RULES a -> b)(RULES b -> c)", "a -> b; b -> c", ""},
      {"(RULES F(a) -> f(a) \xce\xbb(a') -> a')", "F(a) -> f(a); \xce\xbb(a') -> a'", ""},
      // Sections of any other name only need balanced parentheses.
      {"(FOO \"a)\" , | -> (x (y)) ==)(RULES a -> b)", "a -> b", ""},
      {"(STRATEGY OUTERMOST)(STRATEGY FULL)", "", ""},
  };
  // SCOPED_TRACE labels any failure with the input text, since the table has no case names.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Problem p = parsed(c.text);
    EXPECT_EQ(render(p.rules.strictRules), c.strict);
    EXPECT_EQ(render(p.rules.weakRules), c.weak);
  }
}

// Each detail has the form "file:line:column: message" with 1-based columns; at end of input the
// column is one past the last character, e.g. "(" of length 1 reports column 2.
TEST(WstReader, MalformedInputGivesKindAndPosition) {
  using K = ProblemParseErrorKind;
  struct Case {
    std::string text;
    K kind;
    std::string detail;
  };
  // A 60-character name is shown as its first 40 characters followed by "...", as the long-name
  // case expects.
  const std::string longName(60, 'x');
  const Case cases[] = {
      {"RULES", K::SomeParseError, "t.trs:1:1: unexpected name \"RULES\", expecting \"(\" opening a section"},
      {"(RULES a -> b))", K::SomeParseError, "t.trs:1:15: unexpected \")\", expecting \"(\" opening a section"},
      {"(", K::SomeParseError, "t.trs:1:2: unexpected end of input, expecting a section name"},
      {"()", K::SomeParseError, "t.trs:1:2: unexpected \")\", expecting a section name"},
      {"(RULES a -> b", K::SomeParseError,
       "t.trs:1:14: unexpected end of input: the section opened at line 1, column 1 is not closed"},
      {"(RULES f(x) -> )", K::SomeParseError, "t.trs:1:16: unexpected \")\", expecting a term"},
      {"(RULES f(x) x)", K::SomeParseError, "t.trs:1:13: unexpected name \"x\", expecting \"->\" or \"->=\""},
      {"(RULES f(x)->g(x))", K::SomeParseError,
       "t.trs:1:12: unexpected name \"->g\", expecting \"->\" or \"->=\" (an arrow must be separated from the names "
       "around it by white space)"},
      {"(RULES f(x,) -> a)", K::SomeParseError, "t.trs:1:12: unexpected \")\", expecting a term"},
      {"(RULES f(,x) -> a)", K::SomeParseError, "t.trs:1:10: unexpected \",\", expecting a term or \")\""},
      {"(RULES f(x -> a))", K::SomeParseError, "t.trs:1:12: unexpected \"->\", expecting \",\" or \")\""},
      {"(RULES a -> b, c -> d)", K::SomeParseError, "t.trs:1:14: unexpected \",\", expecting a rule or \")\""},
      {"(RULES \"a\" -> b)", K::SomeParseError, "t.trs:1:8: unexpected a string, expecting a rule or \")\""},
      {"(RULES a " + longName + ")", K::SomeParseError,
       "t.trs:1:10: unexpected name \"" + std::string(40, 'x') + "...\", expecting \"->\" or \"->=\""},
      {"(VAR x)(RULES x(a) -> a)", K::SomeParseError, "t.trs:1:15: the variable \"x\" cannot be applied to arguments"},
      {"(VAR x)(RULES f(x()) -> a)", K::SomeParseError,
       "t.trs:1:17: the variable \"x\" cannot be applied to arguments"},
      {"(VAR x (y))", K::SomeParseError, "t.trs:1:8: unexpected \"(\", expecting a variable name or \")\""},
      {"(COMMENT \"abc)", K::SomeParseError,
       "t.trs:1:10: unterminated string: no closing '\"' before the end of input"},
      {"(STRATEGY)", K::SomeParseError, "t.trs:1:10: unexpected \")\", expecting a strategy name"},
      {"(STRATEGY INNERMOST OUTERMOST)", K::SomeParseError,
       "t.trs:1:21: unexpected name \"OUTERMOST\", expecting \")\" after the strategy name"},
      {"(STRATEGY CONTEXTSENSITIVE (f 1))", K::UnsupportedStrategy,
       "t.trs:1:11: the strategy \"CONTEXTSENSITIVE\" is not supported (only INNERMOST, OUTERMOST and FULL are)"},
      {"(RULES a -> b | c == d)", K::UnsupportedDeclaration,
       "t.trs:1:15: conditional rules are not supported: a rule cannot carry conditions after \"|\""},
      // Lines, tab stops of width 8, CR LF line ends and multi-byte characters.
      {"(VAR x)\n(RULES\n\tf(x) -> \t)", K::SomeParseError, "t.trs:3:25: unexpected \")\", expecting a term"},
      {"(RULES\r\n a -> )", K::SomeParseError, "t.trs:2:7: unexpected \")\", expecting a term"},
      {"(RULES \xce\xbb(\xc3\xa9) -> ,)", K::SomeParseError, "t.trs:1:16: unexpected \",\", expecting a term"},
  };
  // ASSERT_TRUE inside the loop ends the whole test at the first input that parses.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ReadResult r = parseProblem(c.text, "t.trs");
    ASSERT_TRUE(std::holds_alternative<ProblemParseError>(r));
    const auto& e = std::get<ProblemParseError>(r);
    EXPECT_EQ(e.kind, c.kind) << displayError(e);
    EXPECT_EQ(e.detail, c.detail);
  }
}

// The display text is the kind's name, one space, then the detail unchanged.
TEST(WstReader, DisplayTextStartsWithTheKind) {
  using K = ProblemParseErrorKind;
  EXPECT_EQ(displayError({K::SomeParseError, "t.trs:1:1: x"}), "SomeParseError t.trs:1:1: x");
  EXPECT_EQ(displayError({K::FileReadError, "p"}), "FileReadError p");
  EXPECT_EQ(displayError({K::UnsupportedStrategy, "p"}), "UnsupportedStrategy p");
  EXPECT_EQ(displayError({K::UnsupportedDeclaration, "p"}), "UnsupportedDeclaration p");
  EXPECT_EQ(displayError({K::UnknownParseError, "p"}), "UnknownParseError p");
}

// A read failure's detail is the given path, ": ", and the system's error text.
TEST(WstReader, FilesThatCannotBeRead) {
  ReadResult missing = readProblemFile(kFixtures + "no-such-file.trs");
  ASSERT_TRUE(std::holds_alternative<ProblemParseError>(missing));
  EXPECT_EQ(std::get<ProblemParseError>(missing).kind, ProblemParseErrorKind::FileReadError);
  EXPECT_EQ(std::get<ProblemParseError>(missing).detail, kFixtures + "no-such-file.trs: No such file or directory");

  // A directory is rejected as a read error rather than parsed as empty text.
  ReadResult dir = readProblemFile(kFixtures);
  ASSERT_TRUE(std::holds_alternative<ProblemParseError>(dir));
  EXPECT_EQ(std::get<ProblemParseError>(dir).kind, ProblemParseErrorKind::FileReadError);
  EXPECT_EQ(std::get<ProblemParseError>(dir).detail, kFixtures + ": Is a directory");
}

// For a file, the position prefix uses the path passed to readProblemFile instead of "t.trs".
TEST(WstReader, ParseErrorsOfAFileNameItsPath) {
  ReadResult r = readProblemFile(kFixtures + "bad.trs");
  ASSERT_TRUE(std::holds_alternative<ProblemParseError>(r));
  EXPECT_EQ(displayError(std::get<ProblemParseError>(r)),
            "SomeParseError " + kFixtures + "bad.trs:5:3: unexpected name \"b\", expecting \",\" or \")\"");
}

// Cut anywhere, a file is read or rejected at a position inside the text.
TEST(WstReader, EveryPrefixOfAFileIsReadOrRejectedInBounds) {
  const std::string text = fileText(kFixtures + "full.trs");
  ASSERT_FALSE(text.empty());
  // One more than the number of newlines, so a prefix ending after the last newline still has its
  // line within the bound.
  std::size_t lines = 1;
  for (char ch : text) lines += ch == '\n';
  // n runs from 0 (empty input) to the full size inclusive, so every prefix and the whole file are
  // tried.
  for (std::size_t n = 0; n <= text.size(); ++n) {
    ReadResult r = parseProblem(std::string_view(text).substr(0, n), "t.trs");
    if (const auto* e = std::get_if<ProblemParseError>(&r)) {
      SCOPED_TRACE(e->detail);
      std::size_t line = 0, column = 0;
      // Both numbers must be read; only the lower bounds of line and column and the upper bound of
      // the line are checked.
      ASSERT_EQ(std::sscanf(e->detail.c_str(), "t.trs:%zu:%zu:", &line, &column), 2);
      EXPECT_GE(line, 1u);
      EXPECT_LE(line, lines);
      EXPECT_GE(column, 1u);
    }
  }
}

// Example: depth 2 with inner "x" gives "f(f(x))": 2 * depth characters of "f(", the inner text,
// then depth closing parentheses.
std::string nested(std::size_t depth, const std::string& inner) {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += "f(";
  s += inner;
  s.append(depth, ')');
  return s;
}

// The reader keeps nesting off the call stack: a small stack must do.
constexpr std::size_t kSmallStack = std::size_t{256} << 10;

// The lambda is passed to runOnLargeStack together with kSmallStack, 256 << 10 = 262144 bytes, as
// its size argument.
TEST(WstReader, DeepNestingCostsNoStack) {
  runOnLargeStack(
      [] {
        const std::size_t depth = 100000;
        Problem p = parsed("(VAR x)(RULES " + nested(depth, "x") + " -> x)");
        ASSERT_EQ(p.rules.strictRules.size(), 1u);
        std::size_t levels = 0;
        // Walks down the first argument while the term is an application; the left side is depth
        // applications of f around the variable x, so the walk stops at x after depth steps.
        for (const WstTerm* t = &p.rules.strictRules[0].lhs; t->isFun(); t = &t->arg(0)) ++levels;
        EXPECT_EQ(levels, depth);
        // One symbol entry per f occurrence; both x occurrences are variables and add none.
        EXPECT_EQ(p.symbols.size(), depth);

        // The first 2 * depth + 1 characters are all the "f(" openings and the "x" but no closing
        // parenthesis, so input ends inside the innermost argument list.
        ReadResult open = parseProblem("(RULES " + nested(depth, "x").substr(0, 2 * depth + 1), "t.trs");
        ASSERT_TRUE(std::holds_alternative<ProblemParseError>(open));
        EXPECT_NE(std::get<ProblemParseError>(open).detail.find("unexpected end of input, expecting \",\" or \")\""),
                  std::string::npos);

        // The same open prefix followed by an arrow: the arrow stands inside the innermost
        // argument list, where only "," or ")" may follow "x".
        ReadResult unbalanced = parseProblem("(RULES " + nested(depth, "x").substr(0, 2 * depth + 1) + " -> x)" +
                                                 std::string(depth, ')'),
                                             "t.trs");
        ASSERT_TRUE(std::holds_alternative<ProblemParseError>(unbalanced));
        EXPECT_NE(std::get<ProblemParseError>(unbalanced).detail.find("unexpected \"->\", expecting \",\" or \")\""),
                  std::string::npos);

        // The message names the COMMENT section itself at column 1, not one of the inner
        // parentheses.
        ReadResult unclosed = parseProblem("(COMMENT " + std::string(depth, '('), "t.trs");
        ASSERT_TRUE(std::holds_alternative<ProblemParseError>(unclosed));
        EXPECT_NE(std::get<ProblemParseError>(unclosed).detail.find("line 1, column 1 is not closed"), std::string::npos);

        // Balanced parentheses of any depth inside a section other than RULES, VAR, STRATEGY, and
        // the like are accepted and add no rules.
        Problem comment = parsed("(COMMENT " + std::string(depth, '(') + std::string(depth, ')') + ")");
        EXPECT_TRUE(comment.rules.strictRules.empty());
      },
      kSmallStack);
}

// Real files in a related format: each is read or rejected with a position.
TEST(WstReader, CorpusFilesAreReadOrRejectedCleanly) {
  const std::string dir = std::string(VARNU_CORPUS_DIR) + "/its";
  DIR* d = opendir(dir.c_str());
  // The test is skipped, not failed, when the corpus directory is absent.
  if (!d) GTEST_SKIP() << "no corpus at " << dir;
  std::vector<std::string> files;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
  closedir(d);
  for (const auto& f : files) {
    ReadResult r = readProblemFile(f);
    if (const auto* e = std::get_if<ProblemParseError>(&r)) {
      // rfind with position 0 checks that the detail begins with the file's path and a colon;
      // files that parse are accepted without further checks.
      EXPECT_EQ(e->detail.rfind(f + ":", 0), 0u) << e->detail;
    }
  }
}

}  // namespace
}  // namespace varnu::wst
