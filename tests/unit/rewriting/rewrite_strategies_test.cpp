// One-step rewriting of plain terms: which reducts the four strategies give,
// in which order, and what each reduct records.
#include <gtest/gtest.h>

#include "../lctrs/builders.hpp"
#include "data/sexpr.hpp"
#include "rewriting/rewrite.hpp"

namespace varnu {
namespace {
using namespace test;

using R = Rule<FId, VId>;
using Reducts = std::vector<Reduct<FId, VId>>;

// Each variable carries an index, so it prints as name_index (x_0, y_1, z_2, u_3, w_4), which is
// how the expected strings refer to them.
const STerm x = v("x", 0), y = v("y", 1), z = v("z", 2), u = v("u", 3), w = v("w", 4);
const STerm a = c("a"), b = c("b");

// Writes a position as its indices, comma-separated, in brackets: {0,1} gives "[0,1]", and the
// root, an empty position, gives "[]".
std::string posText(const Position& p) {
  std::string out = "[";
  for (std::size_t i = 0; i < p.size(); ++i) out += (i ? "," : "") + std::to_string(p[i]);
  return out + "]";
}

// Bindings appear in the substitution's own iteration order, e.g. "{u_3=(g a),w_4=b}", and "{}"
// when it is empty.
std::string substText(const Subst<FId, VId>& s) {
  std::string out;
  for (const auto& [k, t] : s) out += (out.empty() ? "" : ",") + toSExpr(k) + "=" + toSExpr(t);
  return "{" + out + "}";
}

// "position result rN {substitution}", N the index of the rule in `rules`.
std::vector<std::string> show(const std::vector<R>& rules, const Reducts& ds) {
  std::vector<std::string> out;
  for (const auto& d : ds) {
    // Finds the reduct's rule by equality; a rule absent from `rules` would leave n equal to
    // rules.size().
    std::size_t n = 0;
    while (n < rules.size() && !(rules[n] == d.rule)) ++n;
    out.push_back(posText(d.pos) + " " + toSExpr(d.result) + " r" + std::to_string(n) + " " + substText(d.subst));
  }
  return out;
}

using Strings = std::vector<std::string>;

TEST(RewriteStrategies, UnboundRightHandSideVariablesStay) {
  std::vector<R> rules{R{f1("f", x), f2("g", x, y)}};
  // y has no binding in {x_0=a}, so it stays y_1 in the reduct.
  EXPECT_EQ(show(rules, rootRewrite(rules, f1("f", a))), Strings{"[] (g a y_1) r0 {x_0=a}"});
  EXPECT_EQ(show(rules, fullRewrite(rules, f1("h", f1("f", a)))), Strings{"[0] (h (g a y_1)) r0 {x_0=a}"});
}

TEST(RewriteStrategies, Matching) {
  std::vector<R> nonlinear{R{f2("f", x, x), a}};
  // The non-linear pattern f(x, x) needs both arguments equal: f(b, b) binds x_0=b, and f(a, b)
  // has no match.
  EXPECT_EQ(show(nonlinear, rootRewrite(nonlinear, f2("f", b, b))), Strings{"[] a r0 {x_0=b}"});
  EXPECT_TRUE(rootRewrite(nonlinear, f2("f", a, b)).empty());
  // A symbol never matches a variable; a variable matches anything.
  std::vector<R> onF{R{f1("f", x), x}};
  EXPECT_TRUE(fullRewrite(onF, z).empty());
  std::vector<R> onAny{R{x, f1("h", x)}};
  EXPECT_EQ(show(onAny, fullRewrite(onAny, z)), Strings{"[] (h z_2) r0 {x_0=z_2}"});
  // A symbol of another arity is another symbol; rule variables may share names with the term's.
  std::vector<R> shared{R{f1("f", x), f1("g", x)}};
  // The term's x_0 is the rule's own variable; matching binds x_0=x_0 and the reduct is g(x_0).
  EXPECT_EQ(show(shared, fullRewrite(shared, f1("f", x))), Strings{"[] (g x_0) r0 {x_0=x_0}"});
  EXPECT_TRUE(fullRewrite(shared, f2("f", a, a)).empty());
}

TEST(RewriteStrategies, TheFourStrategiesOnOneTerm) {
  // f(g(a), b) with [f(u, v) -> u, g(z) -> z].
  std::vector<R> rules{R{f2("f", u, w), u}, R{f1("g", z), z}};
  STerm t = f2("f", f1("g", a), b);
  // fullRewrite finds the root redex by rule 0 and g(a) at [0] by rule 1. outerRewrite keeps only
  // the root, as [0] lies below it; innerRewrite keeps only [0], which has no redex below;
  // rootRewrite looks only at [].
  EXPECT_EQ(show(rules, fullRewrite(rules, t)),
            (Strings{"[] (g a) r0 {u_3=(g a),w_4=b}", "[0] (f a b) r1 {z_2=a}"}));
  EXPECT_EQ(show(rules, outerRewrite(rules, t)), Strings{"[] (g a) r0 {u_3=(g a),w_4=b}"});
  EXPECT_EQ(show(rules, innerRewrite(rules, t)), Strings{"[0] (f a b) r1 {z_2=a}"});
  EXPECT_EQ(show(rules, rootRewrite(rules, t)), Strings{"[] (g a) r0 {u_3=(g a),w_4=b}"});
}

TEST(RewriteStrategies, PositionsInPreOrderRulesInListOrder) {
  // A rule that applies everywhere shows the order of positions.
  std::vector<R> anywhere{R{x, f1("h", x)}};
  STerm t = f2("f", f1("g", a), b);
  Reducts full = fullRewrite(anywhere, t);
  Strings positions;
  for (const auto& d : full) positions.push_back(posText(d.pos));
  // A pattern that is a variable matches every subterm, exposing pre-order: [], [0], [0,0], [1].
  EXPECT_EQ(positions, (Strings{"[]", "[0]", "[0,0]", "[1]"}));
  EXPECT_EQ(toSExpr(full[2].result), "(f (g (h a)) b)");
  // The root is a redex, so outermost rewriting stops there with one reduct.
  EXPECT_EQ(show(anywhere, outerRewrite(anywhere, t)).size(), 1u);
  // The innermost redexes are the leaves a at [0,0] and b at [1], each with no redex below.
  EXPECT_EQ(show(anywhere, innerRewrite(anywhere, t)),
            (Strings{"[0,0] (f (g (h a)) b) r0 {x_0=a}", "[1] (f (g a) (h b)) r0 {x_0=b}"}));

  // Two rules at the root come in rule order, before anything below.
  std::vector<R> two{R{f2("f", u, w), u}, R{f2("f", u, w), w}, R{f1("g", z), z}};
  EXPECT_EQ(show(two, fullRewrite(two, t)), (Strings{"[] (g a) r0 {u_3=(g a),w_4=b}", "[] b r1 {u_3=(g a),w_4=b}",
                                                     "[0] (f a b) r2 {z_2=a}"}));
  // One rule at two positions: two reducts, nothing merged.
  std::vector<R> toC{R{f1("g", z), c("c")}};
  EXPECT_EQ(show(toC, fullRewrite(toC, f2("f", f1("g", x), f1("g", y)))),
            (Strings{"[0] (f c (g y_1)) r0 {z_2=x_0}", "[1] (f (g x_0) c) r0 {z_2=y_1}"}));
  std::vector<R> same{R{f1("g", z), c("c")}, R{f1("g", z), c("c")}};
  // Two equal rules give two reducts for the same redex; duplicates are not merged.
  EXPECT_EQ(fullRewrite(same, f1("g", a)).size(), 2u);
}

TEST(RewriteStrategies, OutermostAndInnermostRedexes) {
  // h(f(a), g(f(f(b)))) with f(x) -> x.
  std::vector<R> rules{R{f1("f", x), x}};
  STerm t = f2("h", f1("f", a), f1("g", f1("f", f1("f", b))));
  // f at [0] is outermost; under g, the outer f(f(b)) at [1,0] hides the inner f(b) at [1,0,0],
  // which innerRewrite picks instead, so the full strategy finds three.
  EXPECT_EQ(show(rules, outerRewrite(rules, t)),
            (Strings{"[0] (h a (g (f (f b)))) r0 {x_0=a}", "[1,0] (h (f a) (g (f b))) r0 {x_0=(f b)}"}));
  EXPECT_EQ(show(rules, innerRewrite(rules, t)),
            (Strings{"[0] (h a (g (f (f b)))) r0 {x_0=a}", "[1,0,0] (h (f a) (g (f b))) r0 {x_0=b}"}));
  EXPECT_EQ(fullRewrite(rules, t).size(), 3u);
}

TEST(RewriteStrategies, NothingToDo) {
  std::vector<R> none;
  std::vector<R> elsewhere{R{f1("q", x), x}};
  STerm t = f2("f", f1("g", a), x);
  // Both an empty rule list and a rule whose symbol q never occurs give no reduct under any
  // strategy.
  for (const auto* rules : {&none, &elsewhere}) {
    EXPECT_TRUE(rootRewrite(*rules, t).empty());
    EXPECT_TRUE(fullRewrite(*rules, t).empty());
    EXPECT_TRUE(outerRewrite(*rules, t).empty());
    EXPECT_TRUE(innerRewrite(*rules, t).empty());
  }
}

TEST(ForEachRedex, TheRedexesOfFullRewriteInTheSameOrder) {
  const STerm aa = f2("f", a, a);
  // Each case is checked against fullRewrite with that single rule, so the expected list needs no
  // hand-written positions.
  struct Case {
    const char* what;
    R rule;
    STerm t;
  };
  const Case cases[] = {
      {"a variable pattern", R{x, f1("h", x)}, f2("f", f1("g", a), f2("f", b, x))},
      {"a non-linear pattern, nested", R{f2("f", x, x), x}, f2("f", aa, aa)},
      {"a pattern below a mismatch", R{f1("g", x), x}, f2("f", f1("g", f1("g", a)), f1("g", y))},
      {"no redex", R{f1("q", x), x}, aa},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Strings expected, visited;
    for (const auto& d : fullRewrite(std::vector<R>{c.rule}, c.t)) expected.push_back(posText(d.pos) + " " + substText(d.subst));
    // Besides the order and the substitutions, each visited subterm must be exactly the one
    // subtermAt finds at the reported position.
    forEachRedex(c.rule, c.t, [&](const Position& p, const STerm& s, const Subst<FId, VId>& sigma) {
      visited.push_back(posText(p) + " " + substText(sigma));
      EXPECT_EQ(subtermAt(c.t, p), std::optional<STerm>(s));
    });
    EXPECT_EQ(visited, expected);
  }
}

}  // namespace
}  // namespace varnu
