// Conversion of WST problems into one-sorted systems, the arity scan, and the
// conversion mode's entry from file to ARI text.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "data/parser/wst.hpp"
#include "utils/large_stack.hpp"

namespace varnu {
namespace {

const std::string kFixtureDir = "tests/unit/parser/fixtures/wst/";

wst::Problem problemOf(std::string_view text) {
  wst::ReadResult r = wst::parseProblem(text, "t.trs");
  if (const auto* e = std::get_if<wst::ProblemParseError>(&r)) {
    ADD_FAILURE() << "unexpected error: " << wst::displayError(*e);
    return {};
  }
  return std::get<wst::Problem>(std::move(r));
}

WstLCTRS converted(std::string_view text) { return wstToLCTRS(std::nullopt, problemOf(text)); }

// "name:arity" per declared symbol, in key order; every sort must be `s`.
std::string arities(const WstLCTRS& sys, const Sort& s = sort("Unit")) {
  std::string out;
  for (const auto& [f, sig] : sys.funs) {
    if (!sig) return "no signature for " + f;
    for (const auto& a : sig->args)
      if (a != s) return "argument sort " + a.name + " for " + f;
    if (sig->result != s) return "result sort " + sig->result.name + " for " + f;
    out += (out.empty() ? "" : " ") + f + ":" + std::to_string(sig->args.size());
  }
  return out;
}

std::string tempPath(const std::string& name) {
  return testing::TempDir() + "varnu-wst-" + std::to_string(::getpid()) + "-" + name;
}

std::string writeTemp(const std::string& name, const std::string& text) {
  std::string path = tempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(WstArityScan, FollowsTheScanOrder) {
  struct Case {
    const char* text;
    const char* arities;
  };
  const Case cases[] = {
      {"(RULES a -> a)", "a:0"},
      // Every symbol is known after the left-hand side: the right one is never scanned.
      {"(VAR x)(RULES f(x) -> f(x, x))", "f:1"},
      // b is still missing after the left-hand side, so the right one is scanned and wins.
      {"(RULES f(a) -> f(a, b))", "a:0 b:0 f:2"},
      // Inside a side an argument is recorded after its enclosing symbol.
      {"(RULES f(f(a, a)) -> a)", "a:0 f:2"},
      // Of two sibling arguments the left one is recorded last.
      {"(RULES g(f(a), f(a, a)) -> a)", "a:0 f:1 g:2"},
      // A later side wins while some symbol is missing ...
      {"(RULES f(a) -> f(a, a)  b -> c)", "a:0 b:0 c:0 f:2"},
      // ... and nothing changes once all have been recorded.
      {"(RULES f(a) -> b  c -> f(a, a))", "a:0 b:0 c:0 f:1"},
      {"(RULES f(a) -> b  c -> a  f -> f(a, a, a))", "a:0 b:0 c:0 f:1"},
      // Names are compared as exact text.
      {"(RULES F(a) -> f(a, a))", "F:1 a:0 f:2"},
      {"(RULES f() -> f(a))", "a:0 f:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(arities(converted(c.text)), c.arities);
  }
}

TEST(WstToLCTRS, BuildsAOneSortedSystem) {
  const WstLCTRS sys = converted("(VAR x y)(RULES f(x, y) -> g(y)  a -> a  a -> a  true -> h(x))");
  const auto tru = wst::WstTerm::Fun("true");
  ASSERT_EQ(sys.rules.size(), 4u) << "repeated rules stay";
  for (const auto& r : sys.rules) {
    ASSERT_EQ(r.guard.size(), 1u);
    EXPECT_EQ(r.guard[0], tru);
  }
  EXPECT_EQ(sys.rules[1], sys.rules[2]);
  // "true" is declared only because a rule uses it.
  EXPECT_EQ(arities(sys), "a:0 f:2 g:1 h:1 true:0");

  ASSERT_EQ(sys.ruleVars.size(), 3u) << "equal rules share one entry";
  const std::map<std::string, Sort> xy{{"x", sort("Unit")}, {"y", sort("Unit")}};
  const std::map<std::string, Sort> x{{"x", sort("Unit")}};
  EXPECT_EQ(sys.ruleVars.at(sys.rules[0]), xy);
  EXPECT_TRUE(sys.ruleVars.at(sys.rules[1]).empty());
  EXPECT_EQ(sys.ruleVars.at(sys.rules[3]), x);

  EXPECT_TRUE(sys.logicFuns.empty());
  EXPECT_TRUE(sys.theorySorts.empty());
  EXPECT_FALSE(sys.logic.has_value());
  EXPECT_FALSE(sys.valueCheck("a"));
  EXPECT_FALSE(sys.valueSort("a").has_value());

  EXPECT_EQ(converted("(RULES a -> b)").funs.count("true"), 0u);
}

TEST(WstToLCTRS, UsesTheGivenSort) {
  const WstLCTRS sys = wstToLCTRS(sort("Nat"), problemOf("(VAR x)(RULES s(x) -> c)"));
  EXPECT_EQ(arities(sys, sort("Nat")), "c:0 s:1");
  EXPECT_EQ(sys.ruleVars.begin()->second.at("x"), sort("Nat"));
}

TEST(WstToLCTRS, EmptyProblem) {
  const WstLCTRS sys = converted("(VAR x)(COMMENT nothing here)");
  EXPECT_TRUE(sys.rules.empty());
  EXPECT_TRUE(sys.funs.empty());
  EXPECT_TRUE(sys.ruleVars.empty());
}

TEST(WstToLCTRSDeath, WeakRulesAreRejected) {
  EXPECT_EXIT(converted("(RULES a -> b  b ->= a  c -> c)"), testing::ExitedWithCode(1),
              "TRS has weak rules which are not supported for LCTRSs\\.\n$");
  EXPECT_EXIT(converted("(VAR x)(RULES x ->= x)"), testing::ExitedWithCode(1),
              "TRS has weak rules which are not supported for LCTRSs\\.\n$");
}

TEST(WstToLCTRSDeath, ASymbolOutsideTheRulesHasNoArity) {
  wst::Problem p = problemOf("(RULES a -> a)");
  p.symbols.push_back("q\"1");
  EXPECT_EXIT(wstToLCTRS(std::nullopt, p), testing::ExitedWithCode(1),
              ": Cannot determine arity of symbol \"q\\\\\"1\"\n$");
}

TEST(QuotedName, EscapesLikeAStringLiteral) {
  struct Case {
    std::string name;
    std::string quoted;
  };
  const Case cases[] = {
      {"f", "\"f\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\n\t\x01", "\"\\n\\t\\SOH\""},
      {std::string("\0", 1) + "\x1f\x7f", "\"\\NUL\\US\\DEL\""},
      {"\x0eH\x0eI", "\"\\SO\\&H\\SOI\""},
      {"\xc3\xa9", "\"\\233\""},
      {"\xce\xbb" "1x", "\"\\955\\&1x\""},
      {"\xf0\x9f\x98\x80", "\"\\128512\""},
      {"\xff", "\"\\255\""},  // not UTF-8: the byte stands for itself
  };
  for (const auto& c : cases) EXPECT_EQ(quotedName(c.name), c.quoted) << c.name;
}

TEST(WstFileToAri, WorkedExample) {
  const std::string path = kFixtureDir + "ex.trs";
  EXPECT_EQ(wstFileToAri(path),
            "(meta-info (comment \"Transformed TRS " + path +
                "\"))\n"
                "(format LCTRS)\n"
                "(fun a 0 :sort ( Unit))\n"
                "(fun f 1 :sort (Unit Unit))\n"
                "\n"
                "(rule (f x) x :guard true)\n"
                "(rule a (f a) :guard true)\n");
}

TEST(WstFileToAri, EmptyFile) {
  const std::string path = writeTemp("empty.trs", "");
  EXPECT_EQ(wstFileToAri(path), "(meta-info (comment \"Transformed TRS " + path + "\"))\n(format LCTRS)\n\n");
  std::remove(path.c_str());
}

TEST(WstFileToAriDeath, ReaderErrorsEndTheProgram) {
  EXPECT_EXIT(wstFileToAri(kFixtureDir + "missing.trs"), testing::ExitedWithCode(1),
              ": FileReadError tests/unit/parser/fixtures/wst/missing\\.trs: No such file or directory\n$");
  EXPECT_EXIT(wstFileToAri(kFixtureDir + "bad.trs"), testing::ExitedWithCode(1),
              ": SomeParseError tests/unit/parser/fixtures/wst/bad\\.trs:5:3: unexpected name \"b\", "
              "expecting \",\" or \"\\)\"\n$");
  EXPECT_EXIT(wstFileToAri(kFixtureDir + "conditional.trs"), testing::ExitedWithCode(1),
              ": UnsupportedDeclaration tests/unit/parser/fixtures/wst/conditional\\.trs:3:13: conditional rules");
}

// The lines before the failing point reach standard output, as if the text
// were being written when the weak rule is met.
TEST(WstFileToAriDeath, WeakRulesLeaveTheHeaderOnStandardOutput) {
  struct Case {
    std::string name;
    std::string file;
    std::string path;
    std::string stdoutText;
  };
  const std::string weakPath = kFixtureDir + "weak.trs";
  const std::string noSymbols = writeTemp("weak-nosym.trs", "(VAR x y)(RULES x ->= y)");
  const Case cases[] = {
      // Fails at the first declaration.
      {"with-symbols", weakPath, weakPath,
       "(meta-info (comment \"Transformed TRS " + weakPath + "\"))\n(format LCTRS)\n"},
      // No declarations: fails at the first rule, after the separator line.
      {"without-symbols", noSymbols, noSymbols,
       "(meta-info (comment \"Transformed TRS " + noSymbols + "\"))\n(format LCTRS)\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = tempPath(c.name + ".out");
    EXPECT_EXIT(
        {
          if (!std::freopen(out.c_str(), "w", stdout)) std::abort();
          wstFileToAri(c.file);
        },
        testing::ExitedWithCode(1), ": TRS has weak rules which are not supported for LCTRSs\\.\n$");
    EXPECT_EQ(fileText(out), c.stdoutText);
    std::remove(out.c_str());
  }
  std::remove(noSymbols.c_str());
}

std::string nested(std::size_t depth, const std::string& inner) {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += "f(";
  s += inner;
  s.append(depth, ')');
  return s;
}

TEST(WstToLCTRS, DeepTerms) {
  withLargeStack([] {
    // Two rules alike down to the innermost argument make the rule map compare deeply.
    const WstLCTRS sys =
        converted("(VAR x)(RULES " + nested(100000, "x") + " -> x " + nested(100000, "a") + " -> x)");
    EXPECT_EQ(arities(sys), "a:0 f:1");
    EXPECT_EQ(sys.ruleVars.size(), 2u);
  });
}

// The entry brings its own large stack, so the caller's stack size does not matter.
TEST(WstFileToAri, DeepTerms) {
  const std::size_t depth = 100000;
  const std::string path = writeTemp("deep.trs", "(VAR x)(RULES " + nested(depth, "x") + " -> x)");
  const std::string text = wstFileToAri(path);
  std::string rule = "(rule ";
  for (std::size_t i = 0; i < depth; ++i) rule += "(f ";
  rule += "x" + std::string(depth, ')') + " x :guard true)\n";
  EXPECT_EQ(text, "(meta-info (comment \"Transformed TRS " + path + "\"))\n(format LCTRS)\n" +
                      "(fun f 1 :sort (Unit Unit))\n\n" + rule);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace varnu
