// The operator-precedence builder with the operator levels of ITS
// conditions; terms are rendered as prefix text to show the tree.
#include <gtest/gtest.h>

#include <string>

#include "data/parser/expression.hpp"
#include "utils/large_stack.hpp"

namespace varnu {
namespace {

// The groups run from tightest to loosest: prefix minus, then '*', then '+' and '-', then
// non-chaining comparisons, then right-associative "&&" rendered as "and".
class ItsLikeExpressions {
 public:
  explicit ItsLikeExpressions(std::string_view text)
      : p(text),
        table_({
            {Op::prefix(tok("-"), [](std::string a) { return "(- " + a + ")"; })},
            {Op::infixL(tok("*"), bin("*"))},
            {Op::infixL(tok("+"), bin("+")), Op::infixL(tok("-"), bin("-"))},
            {Op::infixN(tok(">="), bin(">=")), Op::infixN(tok("<="), bin("<=")), Op::infixN(tok(">"), bin(">")),
             Op::infixN(tok("<"), bin("<")), Op::infixN(tok("="), bin("="))},
            {Op::infixR(tok("&&"), bin("and"))},
        }) {}

  bool expression(std::string& out) {
    return parseExpression(p, table_, [&](std::string& t) { return term(t); }, out);
  }

  // A whole input: layout, one expression, the end.
  bool whole(std::string& out) {
    return p.run([&] { return space() && expression(out) && p.endOfInput(); });
  }

  Parser p;

 private:
  using Op = Operator<std::string>;

  bool space() {
    // Layout here, as in ARI, includes lines that start with "(meta-info".
    p.skipSpace("(meta-info");
    return true;
  }
  std::function<bool()> tok(std::string_view t) {
    // The lambda keeps a view of t, which stays valid only because every caller passes a string
    // literal. Each operator token also eats the layout after it.
    return [this, t] { return p.string(t) && space(); };
  }
  static std::function<std::string(std::string, std::string)> bin(std::string name) {
    return [name](std::string a, std::string b) { return "(" + name + " " + a + " " + b + ")"; };
  }
  // '<', '>', '=' and '&' are name characters, so "x>=" reads as one name, while '-' is not, so
  // "x-1" splits into three tokens.
  static bool nameChar(char32_t c) { return std::u32string_view(U" \t\n\r(),:;[]{}?*+-").find(c) == std::u32string_view::npos; }

  // "(" expression ")" or a name.
  bool term(std::string& out) {
    // The parenthesised form is tried first. A name needs at least one name character.
    return p.alt([&] { return p.string("(") && space() && expression(out) && p.string(")") && space(); },
                 [&] {
                   std::string_view run;
                   if (!p.takeWhile1(nameChar, {}, &run)) return false;
                   out.assign(run);
                   return space();
                 });
  }

  OperatorTable<std::string> table_;
};

std::string parsed(std::string_view text) {
  ItsLikeExpressions e(text);
  std::string out;
  // "in" is the source name shown as "in:1:8" in the reports below.
  if (!e.whole(out)) return "error: " + e.p.errorReport("in");
  return out;
}

TEST(Expressions, PrecedenceAndAssociativity) {
  const std::pair<const char*, const char*> cases[] = {
      {"x", "x"},
      {"- x * y", "(* (- x) y)"},
      {"a - b + c", "(+ (- a b) c)"},
      {"a * b * c", "(* (* a b) c)"},
      {"p && q && r", "(and p (and q r))"},
      {"x * -y", "(* x (- y))"},
      {"-x - y", "(- (- x) y)"},
      {"x - -1", "(- x (- 1))"},
      {"x-1", "(- x 1)"},
      {"a + b * c >= d && e < f", "(and (>= (+ a (* b c)) d) (< e f))"},
      {"(a < b) = c", "(= (< a b) c)"},
      {"x >=y", "(>= x y)"},
      {"x>= y", "error: "},  // the name is "x>=", then y is left over
  };
  for (const auto& [text, tree] : cases) {
    std::string got = parsed(text);
    // Only the "error: " prefix is checked for these cases, not the full report.
    if (std::string_view(tree) == "error: ") {
      EXPECT_EQ(got.rfind("error: ", 0), 0u) << text;
    } else {
      EXPECT_EQ(got, tree) << text;
    }
  }
}

TEST(Expressions, ErrorsListTheOperatorsThatCouldFollow) {
  // Comparisons do not chain; after one only the tighter operators and
  // "&&" may follow.
  EXPECT_EQ(parsed("(a < b < c)"),
            "error: in:1:8:\n  |\n1 | (a < b < c)\n  |        ^\nunexpected '<'\n"
            "expecting \"&&\", ')', '*', '+', or '-'\n");
  // An operator that matched needs its operand; one prefix minus only.
  EXPECT_EQ(parsed("a + - - b"),
            "error: in:1:7:\n  |\n1 | a + - - b\n  |       ^\nunexpected '-'\nexpecting '('\n");
  EXPECT_EQ(parsed("a b"),
            "error: in:1:3:\n  |\n1 | a b\n  |   ^\nunexpected 'b'\n"
            "expecting \"&&\", \"<=\", \">=\", '*', '+', '-', '<', '=', '>', or end of input\n");
  // Empty input offers the starts of an expression: '(' and prefix '-'.
  EXPECT_EQ(parsed(""), "error: in:1:1:\n  |\n1 | <empty line>\n  | ^\nunexpected end of input\nexpecting '(' or '-'\n");
}

TEST(Expressions, DeepNestingOnALargeStack) {
  // Each parenthesis recurses through term and expression, so 100000 levels run inside
  // withLargeStack to give the recursion a larger stack than the default one.
  const int depth = 100000;
  std::string text = std::string(depth, '(') + "x" + std::string(depth, ')') + " + y";
  std::string out = withLargeStack([&] { return parsed(text); });
  EXPECT_EQ(out, "(+ x y)");
}

}  // namespace
}  // namespace varnu
