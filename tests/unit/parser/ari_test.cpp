// The ARI reader on whole texts: the header and its theory, declarations,
// rules and terms, the syntax-error reports and fatal messages of malformed
// files, the state left by a failed parse, the driver's entry, and deeply
// nested terms. Texts are read from the repository root, where the theory
// files are.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "data/parser/ari.hpp"
#include "parser_test_support.hpp"
#include "utils/fatal.hpp"
#include "utils/large_stack.hpp"

namespace varnu::ari {
namespace {

using testing_support::quoteRegex;
using testing_support::ScopedCwd;
using testing_support::TempDir;

// Headers put before the test texts: one without a theory, and one loading linear integer
// arithmetic.
const std::string kNoLogic = "(format LCTRS)\n";
const std::string kLia = "(format LCTRS :logic QF_LIA)\n";

// What reading a text ends with: "ok", the syntax-error report, or "fatal: "
// and the message of a fatal condition.
std::string outcome(const std::string& text) {
  // Syntax errors come back in the result. Fatal conditions arrive as FatalError and are folded
  // into the same string form.
  try {
    ReadResult r = parseAri("t.ari", text);
    return r.syntaxError ? *r.syntaxError : "ok";
  } catch (const FatalError& e) {
    return "fatal: " + e.message;
  }
}

// Returns the input even after a syntax error, having recorded a failed expectation together with
// the report.
Input read(const std::string& text) {
  ReadResult r = parseAri("t.ari", text);
  EXPECT_FALSE(r.syntaxError) << text << "\n" << r.syntaxError.value_or("");
  return std::move(r.input);
}

// The report of a syntax error at a one-digit line.
std::string report(int line, int col, const std::string& shown, int carets, const std::string& unexpected,
                   const std::string& expecting) {
  // The gutter is two characters wide, so only one-digit line numbers fit. The caret line starts
  // col - 1 blanks in, so col counts from 1.
  std::string r = "t.ari:" + std::to_string(line) + ":" + std::to_string(col) + ":\n  |\n" + std::to_string(line) +
                  " | " + shown + "\n  | " + std::string(col - 1, ' ') + std::string(carets, '^') + "\n";
  // Either closing line is left out when its text is empty, as for "(rule () x)" below.
  if (!unexpected.empty()) r += "unexpected " + unexpected + "\n";
  if (!expecting.empty()) r += "expecting " + expecting + "\n";
  return r;
}

// Terms as text: a variable as name_index, an application as name(args), a
// constant as its name; rules as lhs -> rhs [| guard].
std::string show(const AriTerm& t) {
  if (t.isVar()) return t.var().first + "_" + std::to_string(t.var().second);
  std::string s = t.root().first;
  // The root pair holds a declared arity, shown after a slash only when it differs from the number
  // of arguments present.
  if (t.root().second != static_cast<std::int64_t>(t.arity())) s += "/" + std::to_string(t.root().second);
  if (t.arity() == 0) return s;
  s += "(";
  for (std::size_t i = 0; i < t.arity(); ++i) s += (i ? ", " : "") + show(t.arg(i));
  return s + ")";
}
// Each guard entry follows its own " | ".
std::string show(const AriRule& r) {
  std::string s = show(r.rule.lhs) + " -> " + show(r.rule.rhs);
  for (const auto& g : r.guard) s += " | " + show(g);
  return s;
}
std::string show(const std::vector<AriRule>& rules) {
  std::string s;
  for (const auto& r : rules) s += (s.empty() ? "" : "; ") + show(r);
  return s;
}
std::string show(const std::map<NVar, Sort>& m) {
  std::string s;
  for (const auto& [v, so] : m) s += (s.empty() ? "" : " ") + v.first + "_" + std::to_string(v.second) + ":" + so.name;
  return s;
}

// Builds a signature from sort names; the last name given is the result.
SortSignature sig(std::vector<std::string> args, std::string result) {
  SortSignature s;
  for (auto& a : args) s.args.push_back(sort(a));
  s.result = sort(result);
  return s;
}

// ---- Header ----------------------------------------------------------------

TEST(AriHeader, MalformedHeadersGiveTheirReports) {
  // The label reported for a bad logic option, quoted exactly.
  const std::string kLogicLabel = "we only allow QF_LIA, QF_NIA or QF_LRA for now";
  struct Case {
    std::string text;
    std::string expected;
  };
  // A wrong logic name is reported at the ':' of its option. A known logic followed by letters is
  // reported at the first extra character. A second :logic option is refused at its ':'. A newline
  // inside the unexpected text shows as <newline>.
  const Case cases[] = {
      {"", report(1, 1, "<empty line>", 1, "end of input", "'('")},
      {"x", report(1, 1, "x", 1, "'x'", "'('")},
      {"(formt LCTRS)", report(1, 2, "(formt LCTRS)", 6, "\"formt \"", "\"format\"")},
      {"(format TRS)\n", report(1, 9, "(format TRS)", 5, "\"TRS)<newline>\"", "we only allows LCTRSs")},
      {"(format LCTRS :logic QF_BV)", report(1, 15, "(format LCTRS :logic QF_BV)", 1, "':'", "')'")},
      {"(format LCTRS :logc QF_LIA)",
       report(1, 15, "(format LCTRS :logc QF_LIA)", 1, "':'", "')' or " + kLogicLabel)},
      {"(format LCTRS :logic QF_LIAX)", report(1, 28, "(format LCTRS :logic QF_LIAX)", 1, "'X'", "')'")},
      {"(format LCTRS :logic QF_LIA extra)",
       report(1, 29, "(format LCTRS :logic QF_LIA extra)", 1, "'e'", "')'")},
      {"(format LCTRS :logic QF_LIA :logic QF_LIA)",
       report(1, 29, "(format LCTRS :logic QF_LIA :logic QF_LIA)", 1, "':'", "')'")},
      {"(format LCTRS x)", report(1, 15, "(format LCTRS x)", 1, "'x'", "')' or " + kLogicLabel)},
      {"(format LCTRS) x", report(1, 16, "(format LCTRS) x", 1, "'x'", "'(' or end of input")},
      // "( meta-info" is no comment; a comment's second line is read as grammar.
      {"( meta-info x\n(format LCTRS)", report(1, 3, "( meta-info x", 6, "\"meta-i\"", "\"format\"")},
      {"(meta-info (comment \"two\nlines\"))\n(format LCTRS)\n", report(2, 1, "lines\"))", 1, "'l'", "'('")},
      // Tabs count to the next column 8k + 1 and are shown as blanks.
      {"\t(format\tTRS)", report(1, 17, "        (format TRS)", 4, "\"TRS)\"", "we only allows LCTRSs")},
      // Carets stop one place after the end of the line.
      {"(format LC\nTRS)", report(1, 9, "(format LC", 3, "\"LC<newline>TR\"", "we only allows LCTRSs")},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

// Without a logic the theory parts stay empty and nothing counts as a value. QF_LRA brings Bool
// and Real with division. QF_LIA and QF_NIA bring Bool and Int, where a negative numeral is a
// value.
TEST(AriHeader, LogicAndTheoryAreStoredAfterTheHeader) {
  Input none = read("(format LCTRS)");
  EXPECT_EQ(none.logic, std::nullopt);
  EXPECT_TRUE(none.logicFuns.empty());
  EXPECT_TRUE(none.theorySorts.empty());
  EXPECT_FALSE(none.valueCheck({"0", 0}));
  EXPECT_EQ(none.valueSort({"0", 0}), std::nullopt);

  Input lra = read("(format LCTRS :logic QF_LRA)");
  EXPECT_EQ(lra.logic, Logic::QF_LRA);
  EXPECT_EQ(lra.theorySorts, (std::vector<Sort>{sort("Bool"), sort("Real")}));
  EXPECT_TRUE(lra.logicFuns.contains({"/", 2}));
  EXPECT_EQ(lra.valueSort({"1.5", 0}), sort("Real"));

  for (const char* text : {"(format LCTRS :logic QF_LIA)", "(format LCTRS :logic QF_NIA)"}) {
    Input in = read(text);
    EXPECT_EQ(in.theorySorts, (std::vector<Sort>{sort("Bool"), sort("Int")})) << text;
    EXPECT_TRUE(in.logicFuns.contains({"+", 2})) << text;
    EXPECT_TRUE(in.valueCheck({"-3", 0})) << text;
    EXPECT_TRUE(in.funs.empty() && in.rules.empty() && in.varSort.empty()) << text;
    EXPECT_EQ(in.counter, 0) << text;
  }
  EXPECT_EQ(read("(format LCTRS :logic QF_NIA)").logic, Logic::QF_NIA);

  // Layout and comments around and between all tokens; none needed.
  Input spaced = read("\n\n(meta-info (comment \"x\"))\n  (meta-info (origin))\n( format\tLCTRS\n:logic\u00a0QF_LIA )\n");
  EXPECT_EQ(spaced.logic, Logic::QF_LIA);
  // No layout is needed between tokens at all.
  EXPECT_EQ(read("(formatLCTRS:logicQF_LIA)").logic, Logic::QF_LIA);
  // A meta-info comment runs to the end of its line, so the unbalanced parenthesis inside it is
  // never read as grammar.
  EXPECT_EQ(outcome("(format LCTRS) (meta-info trailing ( text\n"), "ok");
}

// The theory file is opened, relative to the working directory, as soon as the logic name is read.
// A header still lacking its ')' therefore fails on the missing Core.smt2, not on syntax.
TEST(AriHeader, TheTheoryIsLoadedBeforeTheClosingParenthesis) {
  TempDir dir;
  dir.write("in.ari", "(format LCTRS :logic QF_LIA");
  const std::string path = (dir.path() / "in.ari").string();
  EXPECT_EXIT(
      {
        ScopedCwd cwd(dir.path());
        readAriFile(path);
      },
      testing::ExitedWithCode(1),
      "^varnu: \\./varnu-theories/Core\\.smt2: openFile: does not exist \\(No such file or directory\\)\n$");

  // Without a logic no theory file is needed.
  dir.write("plain.ari", "(format LCTRS)\n(fun f 1)\n(rule (f x) x)\n");
  // The working directory stays changed until the end of the test.
  ScopedCwd cwd(dir.path());
  Input in = readAriFile((dir.path() / "plain.ari").string());
  EXPECT_EQ(in.rules.size(), 1u);
}

// ---- Declarations ---------------------------------------------------------

TEST(AriDeclarations, DeclarationsFillFuns) {
  using Funs = std::map<NFun, std::optional<SortSignature>>;
  struct Case {
    std::string decls;
    Funs expected;
  };
  const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // A minus sign may stand apart from its digits, even across a comment, and leading zeros are
  // dropped. Numbers wrap modulo 2^64, so 2^63 becomes the least int64_t and 2^64 + 1 becomes 1. A
  // later declaration with the same name and arity replaces the earlier one, while other arities
  // add entries. A non-breaking space or vertical tab inside a name stays part of it.
  const Case cases[] = {
      {"", {}},
      {"(fun f 2)", {{{"f", 2}, std::nullopt}}},
      {"(fun c 0 :sort (Int))", {{{"c", 0}, sig({}, "Int")}}},
      {"(fun f 2 :sort (Int Int Bool))", {{{"f", 2}, sig({"Int", "Int"}, "Bool")}}},
      {"(fun f 2 :sort (Int Bool))", {{{"f", 2}, sig({"Int"}, "Bool")}}},  // the arity is not compared
      {"(fun f - 1)", {{{"f", -1}, std::nullopt}}},
      {"(fun f -1)", {{{"f", -1}, std::nullopt}}},
      {"(fun f - (meta-info x\n 1)", {{{"f", -1}, std::nullopt}}},
      {"(fun f 007)", {{{"f", 7}, std::nullopt}}},
      {"(fun f 9223372036854775808)", {{{"f", kMin}, std::nullopt}}},
      {"(fun f 18446744073709551617)", {{{"f", 1}, std::nullopt}}},
      {"(fun f 1)(fun f 1 :sort (Int Int))", {{{"f", 1}, sig({"Int"}, "Int")}}},
      {"(fun f 1 :sort (Int Int))(fun f 1)", {{{"f", 1}, std::nullopt}}},
      {"(fun f 1)(fun f 2)", {{{"f", 1}, std::nullopt}, {{"f", 2}, std::nullopt}}},
      {"(funf 0)", {{{"f", 0}, std::nullopt}}},
      {"(fun c 0 :sort ({A}))", {{{"c", 0}, sig({}, "{A}")}}},
      {"(fun a\u00a0b 0)(fun\u00a0g 0)(fun a\vb 0)",
       {{{"a\u00a0b", 0}, std::nullopt}, {{"a\vb", 0}, std::nullopt}, {{"g", 0}, std::nullopt}}},
      {"(fun ->> 0)(fun rule1 0)(fun f.g<h> 0)",
       {{{"->>", 0}, std::nullopt}, {{"f.g<h>", 0}, std::nullopt}, {{"rule1", 0}, std::nullopt}}},
      {"( fun  h\t3\n:sort\n( A B C D ) )", {{{"h", 3}, sig({"A", "B", "C"}, "D")}}},
  };
  for (const auto& c : cases) {
    Input in = read(kNoLogic + c.decls);
    EXPECT_EQ(in.funs, c.expected) << c.decls;
  }
}

// Every syntax failure inside a declaration is reported at the fun keyword, with "rule" expected,
// so the declaration is given up as a whole. The same report shows that a declaration after a rule
// is refused. An empty sort list and the reserved names ->, rule and meta-info are fatal instead.
TEST(AriDeclarations, MalformedDeclarationsAreReportedAtTheirKeyword) {
  struct Case {
    std::string decl;  // on line 2
    std::string expected;
  };
  const Case cases[] = {
      {"(fun f)", report(2, 2, "(fun f)", 4, "\"fun \"", "\"rule\"")},
      {"(fun f x)", report(2, 2, "(fun f x)", 4, "\"fun \"", "\"rule\"")},
      {"(fun f - x)", report(2, 2, "(fun f - x)", 4, "\"fun \"", "\"rule\"")},
      {"(fun f 1", report(2, 2, "(fun f 1", 4, "\"fun \"", "\"rule\"")},
      {"(fun f 1 x)", report(2, 2, "(fun f 1 x)", 4, "\"fun \"", "\"rule\"")},
      {"(fun f 1 :sort Int)", report(2, 2, "(fun f 1 :sort Int)", 4, "\"fun \"", "\"rule\"")},
      {"(fun f 1 :sort (Int. Int))", report(2, 2, "(fun f 1 :sort (Int. Int))", 4, "\"fun \"", "\"rule\"")},
      {"(fun f 1 :sort ((List Int) Int))",
       report(2, 2, "(fun f 1 :sort ((List Int) Int))", 4, "\"fun \"", "\"rule\"")},
      {"(fun f 1 :sort (Int) :sort (Int))",
       report(2, 2, "(fun f 1 :sort (Int) :sort (Int))", 4, "\"fun \"", "\"rule\"")},
      {"(fun c 0)(rule c c)(fun d 0)", report(2, 21, "(fun c 0)(rule c c)(fun d 0)", 4, "\"fun \"", "\"rule\"")},
      {"(fun f 1 :sort ())", "fatal: No sort declaration for function symbol could be parsed."},
      {"(fun -> 1)", "fatal: wrong function identifier: ->"},
      {"(fun rule 1)", "fatal: wrong function identifier: rule"},
      {"(fun meta-info 1)", "fatal: wrong function identifier: meta-info"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(kNoLogic + c.decl), c.expected) << c.decl;
}

// ---- Rules and terms -------------------------------------------------------

TEST(AriRules, NamesAreClassifiedAndVariablesNumbered) {
  struct Case {
    std::string text;
    std::string rules;
    std::int64_t counter;
  };
  // The counter runs across the whole file, so the second rule's x is x_1, and the final count of
  // 2 covers every variable made. With QF_LIA, numerals are values and take no index, so the
  // counter stays at 0.
  const Case cases[] = {
      // Equal names in different rules are different variables.
      {kNoLogic + "(fun f 1)(rule (f x) x)(rule (f x) x)", "f(x_0) -> x_0; f(x_1) -> x_1", 2},
      {kNoLogic + "(fun f 2)(rule (f x y) (f y x))(rule (f x x) x)", "f(x_0, y_1) -> f(y_1, x_0); f(x_2, x_2) -> x_2",
       3},
      // A constant bare and in parentheses; a variable bare and in parentheses.
      {kNoLogic + "(fun c 0)(fun f 1)(rule (f c) (c))(rule (f x) (x))", "f(c) -> c; f(x_0) -> x_0", 1},
      // A symbol declared only with arity 1 is a variable when used bare.
      {kNoLogic + "(fun f 1)(fun g 1)(rule (g f) ( f ))", "g(f_0) -> f_0", 1},
      // Without a logic, numerals and -1 are variables.
      {kNoLogic + "(fun f 1)(rule (f 0) -1)", "f(0_0) -> -1_1", 2},
      // With one, they are values; (- 1) is the theory's negation.
      {kLia + "(fun f 1)(rule (f -1) (f (- 1)))", "f(-1) -> f(-(1))", 0},
      {kLia + "(fun f 1)(rule (f x) (f (5 x)))", "f(x_0) -> f(5(x_0))", 1},
      {kLia + "(fun f 1)(rule (f x) (f (+ x 1)) :guard (and (> x 0) true))",
       "f(x_0) -> f(+(x_0, 1)) | and(>(x_0, 0), true)", 1},
      // A name of a theory symbol at another arity is a variable.
      {kLia + "(fun f 1)(rule (f abs) (abs abs))", "f(abs_0) -> abs(abs_0)", 1},
      // Left-hand sides are not checked here.
      {kLia + "(rule x x)(rule (+ x 1) x)(rule 1 true)", "x_0 -> x_0; +(x_1, 1) -> x_1; 1 -> true", 2},
      // "rule" needs no blank after it.
      {kNoLogic + "(fun f 1)(rule(f x) x)(rulef x)", "f(x_0) -> x_0; f_1 -> x_2", 3},
      // Layout and comments between all tokens.
      {kNoLogic + "(fun f 1)\n( rule\t( f (meta-info a comment\n x ) x\n)\n", "f(x_0) -> x_0", 1},
      {kNoLogic, "", 0},
  };
  for (const auto& c : cases) {
    Input in = read(c.text);
    EXPECT_EQ(show(in.rules), c.rules) << c.text;
    EXPECT_EQ(in.counter, c.counter) << c.text;
  }
}

// Tracing the first rule: x occurs and gets x_0, z is listed but absent and gets z_1, and the
// later entry x Real replaces Int. The second rule's y takes 2, leaving the counter at 3, and its
// empty :vars still records an empty map.
TEST(AriRules, VarsPartsGiveSortAnnotations) {
  Input in = read(kNoLogic + "(fun f 1)(rule (f x) x :vars ((x Int) (z Bool) (x Real)))(rule (f y) y :vars ())");
  ASSERT_EQ(in.rules.size(), 2u);
  ASSERT_EQ(in.varSort.size(), 2u);
  // A listed name that does not occur gets the next index; a later entry
  // for the same variable wins.
  EXPECT_EQ(show(in.varSort.at(in.rules[0])), "x_0:Real z_1:Bool");
  EXPECT_TRUE(in.varSort.at(in.rules[1]).empty());
  EXPECT_EQ(in.counter, 3);

  Input guarded = read(kLia + "(fun f 1)(rule (f x) x :guard (> x 0) :vars ((x Int)))(rule (f x) x)");
  EXPECT_EQ(show(guarded.rules), "f(x_0) -> x_0 | >(x_0, 0); f(x_1) -> x_1");
  // A rule without :vars records no sorts, so only the first rule has an entry.
  EXPECT_EQ(guarded.varSort.size(), 1u);

  // Among equal rules the first annotation wins; both rules are kept.
  for (const char* rules : {"(rule a b :vars ((u Int)))(rule a b)", "(rule a b :vars ((u Int)))(rule a b :vars ((w B)))"}) {
    Input eq = read(kNoLogic + "(fun a 0)(fun b 0)" + rules);
    EXPECT_EQ(show(eq.rules), "a -> b; a -> b") << rules;
    ASSERT_EQ(eq.varSort.size(), 1u) << rules;
    EXPECT_EQ(show(eq.varSort.begin()->second), "u_0:Int") << rules;
  }
}

TEST(AriRules, ListedConstantsStayConstantsAndTheLastRulesVariablesRemain) {
  // A declared constant listed under ":vars" is a listed variable of that
  // rule only; in terms it is the constant, before and after the listing.
  Input in = read(kNoLogic +
                  "(fun c 0)(fun f 2)(rule (f x x) x :vars ((c A)))(rule (f x c) c :vars ((c A) (x A)))"
                  "(rule (f c y) (f y c) :vars ((w B)))");
  // Numbers run x_0, c_1 (listed), x_2, c_3, y_4 and w_5, so the counter ends at 6. The listed c
  // never replaces the constant in the terms.
  EXPECT_EQ(show(in.rules), "f(x_0, x_0) -> x_0; f(x_2, c) -> c; f(c, y_4) -> f(y_4, c)");
  EXPECT_EQ(show(in.varSort.at(in.rules[0])), "c_1:A");
  EXPECT_EQ(show(in.varSort.at(in.rules[1])), "c_3:A x_2:A");
  EXPECT_EQ(in.counter, 6);
  // The state holds the variables of the rule read last, listed ones too.
  EXPECT_EQ(in.transl, (std::map<std::string, NVar, std::less<>>{{"w", {"w", 5}}, {"y", {"y", 4}}}));
}

TEST(AriRules, MalformedRulesGiveTheirReports) {
  const std::string decls = "(fun f 1)(fun g 2)\n";  // rules on line 3
  struct Case {
    std::string rule;
    std::string expected;
  };
  // Failures inside a guard are reported at the ':' of :guard. The options must come as :guard
  // then :vars, at most once each. An undeclared name applied to arguments, such as x, is a fatal
  // arity error, and format joins the reserved names.
  const Case cases[] = {
      // A malformed argument ends the argument list; f then has its arity.
      {"(rule (f a ]) a)", report(3, 12, "(rule (f a ]) a)", 1, "']'", "'(' or ')'")},
      {"(rule (g a ]) a)", "fatal: Function symbol g is applied to the wrong number of arguments."},
      {"(rule (f a) a :guard (f a ]))", report(3, 15, "(rule (f a) a :guard (f a ]))", 1, "':'", "\":vars\" or ')'")},
      {"(rule (x y) x)", "fatal: Function symbol x is applied to the wrong number of arguments."},
      {"(rule (f a b) a)", "fatal: Function symbol f is applied to the wrong number of arguments."},
      {"(rule () x)", report(3, 8, "(rule () x)", 1, "')'", "")},
      {"(rule (f x) x", report(3, 14, "(rule (f x) x", 1, "end of input", "\":guard\", \":vars\", or ')'")},
      {"(rule (f x) x :guard x", report(3, 23, "(rule (f x) x :guard x", 1, "end of input", "\":vars\" or ')'")},
      {"(rule (f x) x :vars ((x A))", report(3, 28, "(rule (f x) x :vars ((x A))", 1, "end of input", "')'")},
      {"(rule (f x) x :guard x x)", report(3, 24, "(rule (f x) x :guard x x)", 1, "'x'", "\":vars\" or ')'")},
      {"(rule (f x) x :vars ((x A)) :guard x)",
       report(3, 29, "(rule (f x) x :vars ((x A)) :guard x)", 1, "':'", "')'")},
      {"(rule (f x) x :vars (x A))", report(3, 15, "(rule (f x) x :vars (x A))", 1, "':'", "\":guard\" or ')'")},
      {"(rule (f x) x :vars ((x A) (y)))",
       report(3, 15, "(rule (f x) x :vars ((x A) (y)))", 1, "':'", "\":guard\" or ')'")},
      {"(rule (f x) x) )", report(3, 16, "(rule (f x) x) )", 1, "')'", "'(' or end of input")},
      {"(rule (f x) x) (foo", report(3, 17, "(rule (f x) x) (foo", 3, "\"foo\"", "\"rule\"")},
      {"(rule -> x)", "fatal: wrong function identifier: ->"},
      {"(rule rule x)", "fatal: wrong function identifier: rule"},
      {"(rule (f x) (f format))", "fatal: wrong function identifier: format"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(kNoLogic + decls + c.rule), c.expected) << c.rule;

  // A theory symbol needs its exact arity; without a logic there is none.
  EXPECT_EQ(outcome(kLia + "(fun f 1)(rule (f x) (+ x x x))"),
            "fatal: Function symbol + is applied to the wrong number of arguments.");
  // Without a logic, - is not declared, so applying it fails its arity check.
  EXPECT_EQ(outcome(kNoLogic + "(fun f 1)(rule (f x) (- 1))"),
            "fatal: Function symbol - is applied to the wrong number of arguments.");
}

TEST(AriRules, AFailedParseLeavesTheStateAsItStood) {
  // The guard is read (creating y) before it fails; the failure is reported
  // at ":guard", and the variables stay created.
  ReadResult r = parseAri("t.ari", kNoLogic + "(fun f 1)(fun g 1)(rule (f x) x :guard (g y ]))");
  ASSERT_TRUE(r.syntaxError);
  // Column 33 is the ':' of ":guard": the two declarations take 18 characters and "(rule (f x) x "
  // takes 14 more.
  EXPECT_EQ(r.syntaxError->substr(0, 11), "t.ari:2:33:");
  // x_0 and y_1 were made, so the counter is 2, yet no rule was stored.
  EXPECT_EQ(r.input.counter, 2);
  EXPECT_EQ(r.input.transl, (std::map<std::string, NVar, std::less<>>{{"x", {"x", 0}}, {"y", {"y", 1}}}));
  EXPECT_EQ(r.input.funs.size(), 2u);
  EXPECT_TRUE(r.input.rules.empty());
}

// ---- State and entry ---------------------------------------------------------

TEST(AriInput, EmptyInputAndConversion) {
  // The empty input converts to an empty system whose value tests accept nothing.
  AriLCTRS empty = inputToLctrs(emptyInput());
  EXPECT_TRUE(empty.rules.empty() && empty.funs.empty() && empty.ruleVars.empty() && empty.logicFuns.empty());
  EXPECT_EQ(empty.logic, std::nullopt);
  EXPECT_FALSE(empty.valueCheck({"0", 0}));
  EXPECT_EQ(empty.valueSort({"true", 0}), std::nullopt);
  EXPECT_TRUE(empty.theorySorts.empty());

  Input in = read(kLia + "(fun f 1 :sort (Int Int))(rule (f x) x :vars ((x Int)))");
  AriLCTRS sys = inputToLctrs(in);
  EXPECT_EQ(sys.rules, in.rules);
  EXPECT_EQ(sys.funs, in.funs);
  EXPECT_EQ(sys.ruleVars, in.varSort);
  EXPECT_EQ(sys.logicFuns, in.logicFuns);
  EXPECT_EQ(sys.logic, Logic::QF_LIA);
  EXPECT_EQ(sys.theorySorts, in.theorySorts);
  EXPECT_TRUE(sys.valueCheck({"12", 0}));
  EXPECT_EQ(sys.valueSort({"12", 0}), sort("Int"));
  // A copy passed as a temporary converts to the same system, value test included.
  AriLCTRS moved = inputToLctrs(Input(in));
  EXPECT_EQ(moved.rules, sys.rules);
  EXPECT_EQ(moved.funs, sys.funs);
  EXPECT_EQ(moved.ruleVars, sys.ruleVars);
  EXPECT_EQ(moved.logicFuns, sys.logicFuns);
  EXPECT_EQ(moved.logic, sys.logic);
  EXPECT_EQ(moved.theorySorts, sys.theorySorts);
  EXPECT_TRUE(moved.valueCheck({"12", 0}));

  Input full;
  full.counter = std::numeric_limits<std::int64_t>::max();
  // Incrementing at the greatest int64_t throws FatalError and leaves the counter as it was.
  EXPECT_THROW(incrementCounter(full), FatalError);
  EXPECT_EQ(full.counter, std::numeric_limits<std::int64_t>::max());
  full.transl["x"] = {"x", 1};
  // resetTransl empties the name-to-variable map that is kept between rules.
  resetTransl(full);
  EXPECT_TRUE(full.transl.empty());
}

TEST(AriInput, NamesOfSymbolsAndVariablesMustNotMix) {
  // f is declared with arity 2 but used bare, so it is read as a variable named like a symbol,
  // which counts as mixed.
  EXPECT_TRUE(namesAreMixed(read(kNoLogic + "(fun f 2)(fun g 1)(rule (g f) f)")));
  EXPECT_FALSE(namesAreMixed(read(kNoLogic + "(fun f 2)(fun g 1)(rule (g x) x)")));
  // Theory symbols and names listed only under ":vars" take no part.
  EXPECT_FALSE(namesAreMixed(read(kLia + "(fun g 1)(rule (g abs) abs)")));
  EXPECT_FALSE(namesAreMixed(read(kNoLogic + "(fun f 2)(fun g 1)(rule (g x) x :vars ((f A)))")));
  // A guard's variables count.
  EXPECT_TRUE(namesAreMixed(read(kLia + "(fun f 2)(fun g 1)(rule (g x) x :guard (> f 0))")));
}

// readAriFile returns the input or ends the process with status 1, printing "varnu: " before the
// message. fromFile returns a syntax error in its result, prefixed by the path, but still ends the
// process on a fatal condition.
TEST(AriEntry, TheDriversEntryEndsEveryFailure) {
  TempDir dir;
  auto write = [&](const std::string& name, const std::string& text) {
    dir.write(name, text);
    return (dir.path() / name).string();
  };
  const std::string ok = write("ok.ari", kLia + "(fun f 1 :sort (Int Int))\n(rule (f x) (f (+ x 1)) :guard (> x 0))\n");
  Input in = readAriFile(ok);
  EXPECT_EQ(show(in.rules), "f(x_0) -> f(+(x_0, 1)) | >(x_0, 0)");
  EXPECT_EQ(in.counter, 1);

  const std::string bad = write("bad.ari", "(format TRS)\n");
  const std::string expectedReport = bad + ":1:9:\n  |\n1 | (format TRS)\n  |         ^^^^^\nunexpected \"TRS)<newline>\"\n"
                                           "expecting we only allows LCTRSs\n";
  ReadResult r = fromFile(bad);
  EXPECT_EQ(r.syntaxError, expectedReport);
  EXPECT_EXIT(readAriFile(bad), testing::ExitedWithCode(1), "^varnu: " + quoteRegex(expectedReport) + "\n$");

  const std::string mixed = write("mixed.ari", kNoLogic + "(fun f 2)\n(fun g 1)\n(rule (g f) f)\n");
  EXPECT_EXIT(readAriFile(mixed), testing::ExitedWithCode(1), "^varnu: variables and function symbols are mixed\\.\n$");

  const std::string arity = write("arity.ari", kNoLogic + "(fun f 2)\n(rule (f x) x)\n");
  EXPECT_EXIT(fromFile(arity), testing::ExitedWithCode(1),
              "^varnu: Function symbol f is applied to the wrong number of arguments\\.\n$");

  // A missing file ends the process with the open error.
  EXPECT_EXIT(readAriFile("no/such/file.ari"), testing::ExitedWithCode(1),
              "^varnu: no/such/file\\.ari: openFile: does not exist \\(No such file or directory\\)\n$");
}

// ---- Deep nesting ------------------------------------------------------------

std::string nested(std::size_t depth, const std::string& bottom) {
  // Builds depth copies of "(f ", then the bottom, then depth closing parentheses. Each level
  // takes four characters, which the reserve accounts for.
  std::string s;
  s.reserve(depth * 4 + bottom.size());
  for (std::size_t i = 0; i < depth; ++i) s += "(f ";
  s += bottom;
  s.append(depth, ')');
  return s;
}

// Walking arg(0) down the left side must pass exactly kDepth applications of f before reaching
// x_0.
TEST(AriDeepTerms, DeepTermsAreReadOrRefusedWithAMessage) {
  withLargeStack([] {
    const std::size_t kDepth = 100000;
    Input in = read(kNoLogic + "(fun f 1)(fun c 0)\n(rule " + nested(kDepth, "x") + " c)\n");
    ASSERT_EQ(in.rules.size(), 1u);
    const AriTerm* t = &in.rules[0].rule.lhs;
    std::size_t depth = 0;
    while (t->isFun()) {
      t = &t->arg(0);
      ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(t->var(), (NVar{"x", 0}));

    // A malformed bottom is found by the recursive reading.
    std::string err = outcome(kNoLogic + "(fun f 1)\n(rule " + nested(kDepth, "]") + " x)\n");
    // "(rule " takes 6 characters and each of the 100000 openers 3 more, so the ']' stands at
    // column 6 + 300000 + 1 = 300007.
    EXPECT_EQ(err.substr(0, 15), "t.ari:3:300007:");
    EXPECT_NE(err.find("\nunexpected ']'\nexpecting '(' or ')'\n"), std::string::npos);

    // kMaxNesting levels are accepted and one more is fatal, and the message names 200000 levels.
    EXPECT_EQ(outcome(kNoLogic + "(fun f 1)\n(rule " + nested(kMaxNesting, "x") + " x)\n"), "ok");
    EXPECT_EQ(outcome(kNoLogic + "(fun f 1)\n(rule " + nested(kMaxNesting + 1, "x") + " x)\n"),
              "fatal: terms nested more than 200000 levels deep");
    // In a guard three times too deep, the depth limit stops reading before the malformed bottom
    // is reached.
    EXPECT_EQ(outcome(kNoLogic + "(fun f 1)\n(rule x x :guard " + nested(3 * kMaxNesting, "]") + ")\n"),
              "fatal: terms nested more than 200000 levels deep");
  });
}

}  // namespace
}  // namespace varnu::ari
