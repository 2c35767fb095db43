// The ITS reader: file layout, variable numbering, terms and conditions, the
// symbols it records, its syntax-error reports and fatal ends, deep nesting,
// and every ITS file of the corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "data/parser/its.hpp"
#include "data/parser/text_file.hpp"
#include "parser_test_support.hpp"
#include "utils/fatal.hpp"
#include "utils/large_stack.hpp"

namespace varnu::its {
namespace {

using testing_support::quoteRegex;
using testing_support::TempDir;

const std::string kFixtureDir = "tests/unit/parser/fixtures/its/";

// The GOAL line and the line after it, which the reader skips.
const std::string kHead = "(GOAL COMPLEXITY)\n(STARTTERM (FUNCTIONSYMBOLS f))\n";

std::string file(const std::string& vars, const std::string& rules) {
  return kHead + "(VAR " + vars + ")\n(RULES\n" + rules + "\n)\n";
}

ReadResult parse(const std::string& text) { return parseIts("in.its", text); }

// The record of a text that must parse.
ITSInput parsed(const std::string& text) {
  ReadResult r = parse(text);
  EXPECT_FALSE(r.syntaxError) << *r.syntaxError;
  return std::move(r.input);
}

// Prefix text of a term: variables as name_index, constants bare.
std::string show(const ItsTerm& t) {
  if (t.isVar()) return t.var().first + "_" + std::to_string(t.var().second);
  if (t.arity() == 0) return t.root().first;
  std::string s = "(" + t.root().first;
  for (const auto& a : t.args()) s += " " + show(a);
  return s + ")";
}

std::string show(const ItsRule& r) {
  std::string s = show(r.rule.lhs) + " -> " + show(r.rule.rhs);
  for (const auto& g : r.guard) s += " :|: " + show(g);
  return s;
}

std::vector<std::string> keysOf(const ITSInput& in) {
  std::vector<std::string> out;
  for (const auto& [f, sig] : in.funs) out.push_back(f.first + "/" + std::to_string(f.second));
  return out;
}

ItsTerm V(const std::string& n, int64_t i) { return ItsTerm::Var({n, i}); }
ItsTerm F(const std::string& f, std::vector<ItsTerm> args = {}) {
  const auto n = static_cast<int64_t>(args.size());
  return ItsTerm::Fun(NFun{f, n}, std::move(args));
}

TEST(ItsReader, WorkedExample) {
  // VAR x y leaves the counter at 2 when the rule starts.
  ITSInput in = parsed(file("x y", "f(x, y) -> g(x - 1, y) :|: x > 0 && y >= x"));
  ASSERT_EQ(in.rules.size(), 1u);
  const ItsRule& r = in.rules[0];
  EXPECT_EQ(r.rule.lhs, F("f", {V("x", 2), V("y", 3)}));
  EXPECT_EQ(r.rule.rhs, F("g", {F("-", {V("x", 2), F("1")}), V("y", 3)}));
  ASSERT_EQ(r.guard.size(), 1u);
  EXPECT_EQ(r.guard[0], F("and", {F(">", {V("x", 2), F("0")}), F(">=", {V("y", 3), V("x", 2)})}));
  EXPECT_EQ(in.counter, 4);

  const Sort Int = sort("Int");
  EXPECT_EQ(keysOf(in), (std::vector<std::string>{"0/0", "1/0", "f/2", "g/2"}));
  EXPECT_EQ(in.funs.at({"f", 2}), (SortSignature{{Int, Int}, Int}));
  EXPECT_EQ(in.funs.at({"1", 0}), (SortSignature{{}, Int}));
  // One key per rule, with no variable sorts: inference derives them all.
  ASSERT_EQ(in.varSort.size(), 1u);
  EXPECT_TRUE(in.varSort.at(r).empty());
  EXPECT_EQ(in.varNames, (std::set<std::string, std::less<>>{"x", "y"}));
}

TEST(ItsReader, TheoryIsLoadedForQfNia) {
  ITSInput in = parsed(file("", ""));
  EXPECT_EQ(in.logic, Logic::QF_NIA);
  EXPECT_EQ(in.theorySorts, (std::vector<Sort>{sort("Bool"), sort("Int")}));
  EXPECT_TRUE(in.logicFuns.contains({"div", 2}));
  EXPECT_TRUE(in.logicFuns.contains({"and", 2}));
  EXPECT_TRUE(in.valueCheck({"42", 0}));
  EXPECT_EQ(in.valueSort({"42", 0}), sort("Int"));
  EXPECT_FALSE(in.valueCheck({"x", 0}));
}

// Every operator the grammar builds is a symbol of the integer theory, so
// sort inference finds all of them.
TEST(ItsReader, OperatorSymbolsAreTheorySymbols) {
  ITSInput in = parsed(file("x y", "f(x) -> f(x) :|: - x * y + x - y >= x && x <= y && x > y && x < y && x = y"));
  for (const auto& f : funs(in.rules[0].guard[0]))
    EXPECT_TRUE(in.logicFuns.contains(f)) << f.first << "/" << f.second;
}

TEST(ItsReader, ExpressionShapes) {
  // Each text is the condition of f(x, y) -> f(x, y); x and y are VAR names
  // and get 2 and 3.
  const std::pair<const char*, const char*> cases[] = {
      {"x - 1", "(- x_2 1)"},
      {"x-1", "(- x_2 1)"},
      {"x+1", "(+ x_2 1)"},
      {"x*2", "(* x_2 2)"},
      {"- 1", "(- 1)"},
      {"-1", "(- 1)"},
      {"x - -1", "(- x_2 (- 1))"},
      {"x * -y", "(* x_2 (- y_3))"},
      {"-x - y", "(- (- x_2) y_3)"},
      {"- x * y", "(* (- x_2) y_3)"},
      {"x - y + 1", "(+ (- x_2 y_3) 1)"},
      {"x * y * 2", "(* (* x_2 y_3) 2)"},
      {"x + y * 2", "(+ x_2 (* y_3 2))"},
      {"(x + y) * 2", "(* (+ x_2 y_3) 2)"},
      {"x > 0 && y > 0 && x = y", "(and (> x_2 0) (and (> y_3 0) (= x_2 y_3)))"},
      {"x >= y", "(>= x_2 y_3)"},
      {"x >=y", "(>= x_2 y_3)"},
      {"x <= y", "(<= x_2 y_3)"},
      {"x < y", "(< x_2 y_3)"},
      {"x + 1 = y - 1", "(= (+ x_2 1) (- y_3 1))"},
      // <, >, = and & belong to names: these are single constants.
      {"x>0", "x>0"},
      {"x>=y", "x>=y"},
      {"a&&b", "a&&b"},
      // Where an operand is expected, > may begin a name.
      {"x - >y", "(- x_2 >y)"},
      {"x - (y)", "(- x_2 y_3)"},
      {"div(x, y) > abs(x)", "(> (div x_2 y_3) (abs x_2))"},
      {"g (x) >= 0", "(>= (g x_2) 0)"},
      {"g(x > 0, y)", "(g (> x_2 0) y_3)"},
  };
  for (const auto& [cond, expected] : cases) {
    ITSInput in = parsed(file("x y", std::string("f(x, y) -> f(x, y) :|: ") + cond));
    ASSERT_EQ(in.rules.size(), 1u) << cond;
    ASSERT_EQ(in.rules[0].guard.size(), 1u) << cond;
    EXPECT_EQ(show(in.rules[0].guard[0]), expected) << cond;
  }
}

TEST(ItsReader, RulesAndGuards) {
  ITSInput in = parsed(file("x y",
                            "f(x) -> g(x)\n"
                            "(x + 1) -> (-x)\n"
                            "g(x) -> (x + 1) :|: x > 0\n"
                            "h -> c(0)\n"
                            "f(x)->x"));  // "->" needs no blank around it
  std::vector<std::string> shown;
  for (const auto& r : in.rules) shown.push_back(show(r));
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "(f x_2) -> (g x_2)",
                       "(+ x_3 1) -> (- x_3)",
                       "(g x_4) -> (+ x_4 1) :|: (> x_4 0)",
                       "h -> (c 0)",
                       "(f x_5) -> x_5",
                   }));
  ASSERT_EQ(in.rules.size(), 5u);
  EXPECT_TRUE(in.rules[0].guard.empty());
}

TEST(ItsReader, SymbolsEnteredInFuns) {
  ITSInput in = parsed(file("x y",
                            ">=(x, y) -> h\n"
                            "f(x, y) -> f(x) :|: c > 0\n"
                            "g(x) -> div(x, y) :|: abs(x) >= div(x) && true"));
  // User symbols and every bare name that is not a VAR name (numerals and
  // theory constants too); theory symbols applied with their own arity stay
  // out, and with another arity they are user symbols.
  EXPECT_EQ(keysOf(in), (std::vector<std::string>{"0/0", "c/0", "div/1", "f/1", "f/2", "g/1", "h/0", "true/0"}));
  for (const auto& [f, sig] : in.funs) {
    ASSERT_TRUE(sig);
    EXPECT_EQ(sig->args, std::vector<Sort>(static_cast<std::size_t>(f.second), sort("Int")));
    EXPECT_EQ(sig->result, sort("Int"));
  }
  ASSERT_EQ(in.rules.size(), 3u);
  EXPECT_EQ(show(in.rules[0].rule.lhs), "(>= x_2 y_3)");
}

TEST(ItsReader, VariableNumbering) {
  // VAR names are numbered first (repeats once); each rule then numbers its
  // own variables afresh from the counter.
  ITSInput in = parsed(file("x y x", "f(y, x) -> f(x, y)\nf(x, x) -> f(y, 0)"));
  EXPECT_EQ(in.varNames, (std::set<std::string, std::less<>>{"x", "y"}));
  EXPECT_EQ(show(in.rules[0]), "(f y_2 x_3) -> (f x_3 y_2)");
  EXPECT_EQ(show(in.rules[1]), "(f x_4 x_4) -> (f y_5 0)");
  EXPECT_EQ(in.counter, 6);
  EXPECT_EQ(parsed(file("x y x", "")).counter, 2);

  // Without VAR names everything is a constant and the counter stays 0.
  ITSInput none = parsed(file("", "f(x) -> x"));
  EXPECT_EQ(show(none.rules[0]), "(f x) -> x");
  EXPECT_EQ(none.counter, 0);
  EXPECT_EQ(keysOf(none), (std::vector<std::string>{"f/1", "x/0"}));

  // Names in VAR are separated by layout and comments only; a token needs
  // no separator after it, so "VARS" is the token VAR and the name S.
  ITSInput vars = parsed(kHead + "(VARS x(meta-info note\n y)\n(RULES)");
  EXPECT_EQ(vars.varNames, (std::set<std::string, std::less<>>{"S", "x", "y"}));
  EXPECT_EQ(vars.counter, 3);
}

TEST(ItsReader, FileLayout) {
  struct Case {
    const char* text;
    std::size_t rules;
  };
  const Case cases[] = {
      // GOAL with no word.
      {"(GOAL)\n(STARTTERM)\n(VAR x)\n(RULES f(x) -> x)", 1},
      // Layout and comments between "(" and the keywords.
      {"( GOAL X)\nskipped\n(meta-info c\n( VAR x )\n( RULES\n(meta-info c\nf(x) -> x )\n(meta-info end", 1},
      // A comment line right after GOAL is layout; the line after it is skipped.
      {"(GOAL X)\n(meta-info c)\n(STARTTERM)\n(VAR x)\n(RULES)", 0},
      // The GOAL line goes on after ")": the rest of it is what is skipped.
      {"(GOAL X) (STARTTERM)\n(VAR x)\n(RULES)", 0},
      // Blank lines after GOAL are layout: the next non-blank line is skipped.
      {"\n\n(GOAL X)\n\n\n(STARTTERM)\n(VAR x)\n(RULES)\n\n", 0},
      // Form feed and other white space count as layout.
      {"\f(GOAL X)\n(S)\n(VAR\u00a0x)\r\n(RULES)\v", 0},
  };
  for (const auto& c : cases) {
    ITSInput in = parsed(c.text);
    EXPECT_EQ(in.rules.size(), c.rules) << c.text;
    EXPECT_EQ(in.varNames.size(), 1u) << c.text;
  }

  // Duplicate rules are kept; varSort has one key per distinct rule.
  ITSInput dup = parsed(file("", "f -> g\nf -> g"));
  EXPECT_EQ(dup.rules.size(), 2u);
  EXPECT_EQ(dup.varSort.size(), 1u);
  ITSInput empty = parsed(file("x", ""));
  EXPECT_TRUE(empty.rules.empty());
  EXPECT_TRUE(empty.varSort.empty());
}

TEST(ItsReader, NameCharacters) {
  // Form feed and vertical tab are name characters (and layout after a
  // name); blank, tab, line feed and carriage return end a name. A reserved
  // word inside a longer name is fine.
  ITSInput in = parsed(file("x", "rule1(x) -> a\fb\vc\nf(x)\t->\rfun_x"));
  EXPECT_EQ(keysOf(in), (std::vector<std::string>{"a\fb\vc/0", "f/1", "fun_x/0", "rule1/1"}));
  // Letters of any script, and characters such as ! . ' belong to names.
  ITSInput uni = parsed(file("\u00e9t\u00e9", "f!.'(\u00e9t\u00e9) -> \u00e9t\u00e9"));
  EXPECT_EQ(show(uni.rules[0]), "(f!.' \u00e9t\u00e9_1) -> \u00e9t\u00e9_1");
}

TEST(ItsReader, SyntaxErrorReports) {
  const std::string h = kHead + "(VAR x y)\n";
  const std::pair<std::string, std::string> cases[] = {
      // An empty file, and one of layout and comments only.
      {"", "in.its:1:1:\n  |\n1 | <empty line>\n  | ^\nunexpected end of input\nexpecting '('\n"},
      {"  \n(meta-info x)\n",
       "in.its:3:1:\n  |\n3 | <empty line>\n  | ^\nunexpected end of input\nexpecting '('\n"},
      // GOAL takes upper-case letters directly followed by ")".
      {"(GOAL complexity)",
       "in.its:1:7:\n  |\n1 | (GOAL complexity)\n  |       ^\nunexpected 'c'\nexpecting ')' or uppercase letter\n"},
      {"(GOAL COMPLEXITY )",
       "in.its:1:17:\n  |\n1 | (GOAL COMPLEXITY )\n  |                 ^\nunexpected space\n"
       "expecting ')' or uppercase letter\n"},
      // Without a STARTTERM line the VAR line is the one skipped.
      {"(GOAL C)\n(VAR x)\n(RULES)",
       "in.its:3:2:\n  |\n3 | (RULES)\n  |  ^^^\nunexpected \"RUL\"\nexpecting \"VAR\"\n"},
      {kHead + "(VAR x, y)\n(RULES)",
       "in.its:3:7:\n  |\n3 | (VAR x, y)\n  |       ^\nunexpected ','\nexpecting ')'\n"},
      // Sides of a rule are single terms.
      {h + "(RULES x + 1 -> y)",
       "in.its:4:10:\n  |\n4 | (RULES x + 1 -> y)\n  |          ^^\nunexpected \"+ \"\nexpecting \"->\" or '('\n"},
      {h + "(RULES f(x) -> x + 1)",
       "in.its:4:18:\n  |\n4 | (RULES f(x) -> x + 1)\n  |                  ^\nunexpected '+'\n"
       "expecting \":|:\", '(', or ')'\n"},
      {h + "(RULES f(x) -> -x)",
       "in.its:4:16:\n  |\n4 | (RULES f(x) -> -x)\n  |                ^\nunexpected '-'\nexpecting '('\n"},
      {h + "(RULES f(x) g(x))",
       "in.its:4:13:\n  |\n4 | (RULES f(x) g(x))\n  |             ^^\nunexpected \"g(\"\nexpecting \"->\"\n"},
      // An argument list holds at least one argument.
      {h + "(RULES f() -> x)",
       "in.its:4:10:\n  |\n4 | (RULES f() -> x)\n  |          ^\nunexpected ')'\nexpecting '(' or '-'\n"},
      {h + "(RULES f( ) -> x)",
       "in.its:4:11:\n  |\n4 | (RULES f( ) -> x)\n  |           ^\nunexpected ')'\nexpecting '(' or '-'\n"},
      // Two prefix minus signs, a missing operand, a chained comparison.
      {h + "(RULES f(x) -> g(- - x))",
       "in.its:4:20:\n  |\n4 | (RULES f(x) -> g(- - x))\n  |                    ^\nunexpected '-'\nexpecting '('\n"},
      {h + "(RULES f(x) -> g(x) :|: x > 0 &&)",
       "in.its:4:33:\n  |\n4 | (RULES f(x) -> g(x) :|: x > 0 &&)\n  |                                 ^\n"
       "unexpected ')'\nexpecting '(' or '-'\n"},
      {h + "(RULES f(x) -> g(x < y < x))",
       "in.its:4:24:\n  |\n4 | (RULES f(x) -> g(x < y < x))\n  |                        ^\nunexpected '<'\n"
       "expecting \"&&\", '(', ')', '*', '+', ',', or '-'\n"},
      // In a condition the chain ends the rule; "<" then starts the next one.
      {h + "(RULES f(x) -> g(x) :|: x < y < x)",
       "in.its:4:33:\n  |\n4 | (RULES f(x) -> g(x) :|: x < y < x)\n  |                                 ^^\n"
       "unexpected \"x)\"\nexpecting \"->\" or '('\n"},
      // x>= is a name, so no operator follows it here.
      {h + "(RULES f(x) -> g(x>= y))",
       "in.its:4:22:\n  |\n4 | (RULES f(x) -> g(x>= y))\n  |                      ^\nunexpected 'y'\n"
       "expecting \"&&\", \"<=\", \">=\", '(', ')', '*', '+', ',', '-', '<', '=', or '>'\n"},
      // Unbalanced parentheses.
      {h + "(RULES f(x) -> g(x :|: x > 0)",
       "in.its:4:20:\n  |\n4 | (RULES f(x) -> g(x :|: x > 0)\n  |                    ^\nunexpected ':'\n"
       "expecting \"&&\", \"<=\", \">=\", '(', ')', '*', '+', ',', '-', '<', '=', or '>'\n"},
      {h + "(RULES f(x) -> g(x)",
       "in.its:4:20:\n  |\n4 | (RULES f(x) -> g(x)\n  |                    ^\nunexpected end of input\n"
       "expecting \":|:\", '(', or ')'\n"},
      // Text after the RULES section.
      {h + "(RULES f(x) -> g(x)) x",
       "in.its:4:22:\n  |\n4 | (RULES f(x) -> g(x)) x\n  |                      ^\nunexpected 'x'\nexpecting end of input\n"},
      {h + "(RULES f(x) -> g(x) ,)",
       "in.its:4:21:\n  |\n4 | (RULES f(x) -> g(x) ,)\n  |                     ^\nunexpected ','\n"
       "expecting \":|:\", '(', or ')'\n"},
      // A condition cut off by the end of the section, on the next line.
      {h + "(RULES f(x) -> g(x) :|:\n)",
       "in.its:5:1:\n  |\n5 | )\n  | ^\nunexpected ')'\nexpecting '(' or '-'\n"},
  };
  for (const auto& [text, report] : cases) {
    ReadResult r = parse(text);
    ASSERT_TRUE(r.syntaxError) << text;
    EXPECT_EQ(*r.syntaxError, report) << text;
  }
}

TEST(ItsReader, FromFileKeepsTheStateOfAFailedParse) {
  TempDir dir;
  dir.write("bad.its", file("x", "f(x) -> g(x)\nh(x) -> (x"));
  ReadResult r = fromFile((dir.path() / "bad.its").string());
  ASSERT_TRUE(r.syntaxError);
  // The rules are stored only at the end of the section; symbols and the
  // counter keep what the parse did before it failed.
  EXPECT_TRUE(r.input.rules.empty());
  EXPECT_EQ(keysOf(r.input), (std::vector<std::string>{"f/1", "g/1", "h/1"}));
  EXPECT_EQ(r.input.counter, 3);
  EXPECT_EQ(r.input.logic, Logic::QF_NIA);
}

TEST(ItsReader, ReadsAFixtureFile) {
  ITSInput in = readItsFile(kFixtureDir + "loop.its");
  std::vector<std::string> shown;
  for (const auto& r : in.rules) shown.push_back(show(r));
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "(start x_3 y_4) -> (loop x_3 y_4)",
                       "(loop x_5 y_6) -> (loop (- x_5 1) (+ y_6 x_5)) :|: (and (> x_5 0) (>= y_6 0))",
                       "(loop x_7 y_8) -> (end x_7 z_9) :|: (<= x_7 0)",
                   }));
  EXPECT_EQ(in.counter, 10);
}

TEST(ItsReader, InputToLctrs) {
  LCTRS<NFun, NVar> none = inputToLctrs(emptyInput());
  EXPECT_TRUE(none.rules.empty());
  EXPECT_TRUE(none.funs.empty());
  EXPECT_TRUE(none.ruleVars.empty());
  EXPECT_TRUE(none.logicFuns.empty());
  EXPECT_FALSE(none.logic);
  EXPECT_TRUE(none.theorySorts.empty());
  EXPECT_FALSE(none.valueCheck({"0", 0}));
  EXPECT_FALSE(none.valueSort({"0", 0}));
  EXPECT_EQ(emptyInput().counter, 0);

  ITSInput in = parsed(file("x", "f(x) -> g(x) :|: x > 0"));
  LCTRS<NFun, NVar> sys = inputToLctrs(in);
  EXPECT_EQ(sys.rules, in.rules);
  EXPECT_EQ(sys.funs, in.funs);
  EXPECT_EQ(sys.ruleVars, in.varSort);
  EXPECT_EQ(sys.logicFuns, in.logicFuns);
  EXPECT_EQ(sys.logic, Logic::QF_NIA);
  EXPECT_EQ(sys.theorySorts, in.theorySorts);
  EXPECT_TRUE(sys.valueCheck({"7", 0}));
  EXPECT_EQ(sys.valueSort({"7", 0}), sort("Int"));
}

TEST(ItsReader, MixedNames) {
  // The grammar never mixes names (a VAR name is never entered in funs), so
  // the check is shown on records built by hand.
  const ItsRule withF = createRule(F("g", {V("f", 0)}), V("f", 0), {});
  const ItsRule plain = createRule(F("g", {V("x", 1)}), V("x", 1), {F(">", {V("x", 1), F("0")})});
  ITSInput in = emptyInput();
  in.rules = {plain, withF};
  in.funs = {{{"g", 1}, std::nullopt}, {{"f", 3}, std::nullopt}};
  EXPECT_TRUE(namesAreMixed(in));  // any arity, any rule
  in.funs = {{{"g", 1}, std::nullopt}, {{"F", 0}, std::nullopt}, {{"ff", 0}, std::nullopt}};
  EXPECT_FALSE(namesAreMixed(in));  // case-sensitive, whole names
  in.funs = {{{"g", 1}, std::nullopt}};
  in.logicFuns[{"x", 2}] = {SortSignature{{}, sort("Int")}, std::nullopt};
  EXPECT_FALSE(namesAreMixed(in));  // theory symbols take no part
  // A guard variable counts too.
  in.funs[{"x", 0}] = std::nullopt;
  in.rules = {plain};
  EXPECT_TRUE(namesAreMixed(in));

  EXPECT_FALSE(namesAreMixed(parsed(file("x y", "f(x, y) -> g(x, c) :|: y > 0"))));
}

TEST(ItsReader, DeepNesting) {
  withLargeStack([] {
    const int n = 100000;
    // Parentheses in a condition, and applications on a right-hand side.
    std::string parens = file("x", "f(x) -> f(x) :|: " + std::string(n, '(') + "x" + std::string(n, ')') + " > 0");
    ITSInput a = parsed(parens);
    ASSERT_EQ(a.rules.size(), 1u);
    EXPECT_EQ(show(a.rules[0].guard[0]), "(> x_1 0)");

    std::string apps;
    for (int i = 0; i < n; ++i) apps += "f(";
    apps += "x" + std::string(n, ')');
    ITSInput b = parsed(file("x", "f(x) -> " + apps));
    ASSERT_EQ(b.rules.size(), 1u);
    int depth = 0;
    for (ItsTerm t = b.rules[0].rule.rhs; t.isFun(); t = t.arg(0)) ++depth;
    EXPECT_EQ(depth, n);

    // Deeper than the reader allows: a syntax error, not a stack overflow.
    const std::size_t deep = kMaxNesting + 1;
    ReadResult r = parse(file("x", "f(x) -> f(x) :|: " + std::string(deep, '(') + "x" + std::string(deep, ')')));
    ASSERT_TRUE(r.syntaxError);
    EXPECT_NE(r.syntaxError->find("\nterms nested more than " + std::to_string(kMaxNesting) + " levels deep\n"),
              std::string::npos);
  });
}

TEST(ItsReaderDeathTest, FatalMessages) {
  const std::pair<std::string, std::string> cases[] = {
      {"(VAR rule)", "wrong function identifier: rule"},
      {"(VAR x)\n(RULES f(x) -> fun)", "wrong function identifier: fun"},
      {"(VAR x)\n(RULES format(x) -> x)", "wrong function identifier: format"},
      {"(VAR x)\n(RULES f(x) -> x :|: comment > 0)", "wrong function identifier: comment"},
      {"(VAR x y)\n(RULES f(x) -> f(x) :|: x(y) > 0)", "ITSParser: Variables does not have any arguments"},
      // A VAR name that is also a numeral is still a variable.
      {"(VAR 3)\n(RULES f(3) -> 3(3))", "ITSParser: Variables does not have any arguments"},
      {"(VAR x)\n(RULES f(x) -> 3(x))", "ITSParser: Values does not have any arguments"},
      {"(VAR x)\n(RULES f(x) -> true(x, x))", "ITSParser: Values does not have any arguments"},
  };
  TempDir dir;
  for (const auto& [body, message] : cases) {
    dir.write("in.its", kHead + body);
    EXPECT_EXIT(readItsFile((dir.path() / "in.its").string()), testing::ExitedWithCode(1),
                "^varnu: " + quoteRegex(message) + "\n$")
        << body;
  }
}

TEST(ItsReaderDeathTest, SyntaxErrorsAndMissingFiles) {
  // The report names the path as given and expands tabs to columns 8k + 1.
  const std::string path = kFixtureDir + "tabs.its";
  const std::string report = path +
                             ":4:33:\n  |\n4 |         (RULES  f(x)    ->      +)\n"
                             "  |                                 ^\nunexpected '+'\nexpecting '('\n";
  EXPECT_EXIT(readItsFile(path), testing::ExitedWithCode(1), "^varnu: " + quoteRegex(report) + "\n$");
  EXPECT_EXIT(readItsFile("no/such/file.its"), testing::ExitedWithCode(1),
              "^varnu: no/such/file\\.its: openFile: does not exist \\(No such file or directory\\)\n$");

  // The theory is loaded before any section is looked at: without theory
  // files even an empty input fails on them.
  TempDir dir;
  dir.write("empty.its", "");
  const std::string empty = (dir.path() / "empty.its").string();
  EXPECT_EXIT(
      {
        testing_support::ScopedCwd cwd(dir.path());
        readItsFile(empty);
      },
      testing::ExitedWithCode(1),
      "^varnu: \\./varnu-theories/Core\\.smt2: openFile: does not exist \\(No such file or directory\\)\n$");
}

// Every ITS file of the corpus is read or rejected with a report or a fatal
// message; none may crash or hang.
TEST(ItsReader, Corpus) {
  const std::filesystem::path dir = std::filesystem::path(VARNU_CORPUS_DIR) / "its";
  if (!std::filesystem::is_directory(dir)) GTEST_SKIP() << "no corpus at " << dir;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  int read = 0, rejected = 0;
  withLargeStack([&] {
    for (const auto& f : files) {
      const std::string path = f.string();
      try {
        ReadResult r = parseIts(path, readTextFile(path));
        if (r.syntaxError) {
          EXPECT_EQ(r.syntaxError->rfind(path + ":", 0), 0u) << *r.syntaxError;
          ++rejected;
          continue;
        }
        EXPECT_FALSE(namesAreMixed(r.input)) << path;
        EXPECT_EQ(r.input.logic, Logic::QF_NIA) << path;
        EXPECT_FALSE(r.input.rules.empty()) << path;
        ++read;
      } catch (const FatalError& e) {
        EXPECT_FALSE(e.message.empty()) << path;
        ++rejected;
      }
    }
  });
  EXPECT_EQ(read + rejected, static_cast<int>(files.size()));
  std::cout << "[ corpus   ] " << read << " ITS files read, " << rejected << " rejected\n";
}

}  // namespace
}  // namespace varnu::its
