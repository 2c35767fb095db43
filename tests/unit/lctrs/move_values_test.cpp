/*
 * Tests moveValuesToGuard, which replaces each value inside a left-hand side by a fresh variable
 * numbered from a counter. It then appends to the rule's guard an equation binding that variable
 * to the value. withValues decides which symbols count as values, and rulesText renders the result
 * for comparison.
 */
#include <gtest/gtest.h>

#include "builders.hpp"
#include "data/lctrs/move_values.hpp"
#include "data/sexpr.hpp"

namespace varnu {
namespace {
using namespace test;

// freshI hands out the current number and then advances, so Counter{5} yields 5, 6 and so on.
struct Counter {
  int64_t next;
  int64_t freshI() { return next++; }
};

// Values are FId symbols whose names start with a digit, and each such value has sort Int.
LCTRS<FId, VId> withValues(std::vector<SRule> rules) {
  auto s = updateRules(emptyLCTRS<FId, VId>(), std::move(rules));
  auto isNum = [](const std::string& n) { return !n.empty() && std::isdigit(static_cast<unsigned char>(n[0])); };
  s.valueCheck = [isNum](const FId& f) { return isFIdValue<std::string>(isNum, f); };
  s.valueSort = [isNum](const FId& f) -> std::optional<Sort> {
    if (f.isFId() && isNum(f.name())) return Int;
    return std::nullopt;
  };
  return s;
}

std::string rulesText(const LCTRS<FId, VId>& s) {
  std::string out;
  for (const auto& r : s.rules) out += toSExpr(r) + "\n";
  return out;
}

// Tracing from 5: rule 0 gets 5 for the 1 and 6 for the 2 below g, while the 1 on the right stays.
// Rules 1 to 3 get 7, 8 and 9, the last inside a theory term. Rule 4 has no value and is kept as
// it was.
TEST(MoveValues, ReplacesEachValueOfLeftHandSidesInOrder) {
  STerm x = v("x");
  FId h = userSym("h", {Int, Int}, Int), f3 = userSym("f", {Int, Int, Int}, Int);
  auto s = withValues({createRule(app(f3, {num(1), x, f1("g", num(2))}), app(h, {x, num(1)}), {gt(x, num(0))}),
                       createRule(f1("k", num(3)), c("a"), {}),
                       createRule(f2("f", c("a"), f2("g", c("b"), num(3))), c("a"), {gt(x, x), gt(x, num(1))}),
                       createRule(f1("f", plus(x, num(1))), c("a"), {}), createRule(f1("f", x), x, {})});
  Counter ctr{5};
  auto out = moveValuesToGuard(ctr, s);
  EXPECT_EQ(rulesText(out),
            "(f ?fresh_5 x_0 (g ?fresh_6)) -> (h x_0 1) [(and (> x_0 0) (= ?fresh_5 1) (= ?fresh_6 2))]\n"
            "(k ?fresh_7) -> a [(= ?fresh_7 3)]\n"
            "(f a (g b ?fresh_8)) -> a [(and (> x_0 x_0) (> x_0 1) (= ?fresh_8 3))]\n"
            "(f (+ x_0 ?fresh_9)) -> a [(= ?fresh_9 1)]\n"
            "(f x_0) -> x_0\n");
  // Five numbers, 5 to 9, were drawn, so the counter stands at 10.
  EXPECT_EQ(ctr.next, 10);
  EXPECT_EQ(out.rules[4], s.rules[4]);
  EXPECT_EQ(out.rules[0].guard[1].root(), FId::eq({{Int, Int}, Bool}));
  EXPECT_EQ(out.rules[0].rule.lhs.arg(0).var().sort(), Int);
}

// An empty system draws no numbers. A value whose sort cannot be found ends the process with
// status 1.
TEST(MoveValues, EmptySystemAndMissingValueSort) {
  Counter ctr{3};
  auto s = withValues({});
  EXPECT_TRUE(moveValuesToGuard(ctr, s).rules.empty());
  EXPECT_EQ(ctr.next, 3);
  auto bad = withValues({createRule(f1("f", num(1)), c("a"), {})});
  bad.valueSort = [](const FId&) { return std::optional<Sort>{}; };
  EXPECT_EXIT(moveValuesToGuard(ctr, bad), testing::ExitedWithCode(1),
              "Sort for function symbol in value transformation not found.");
}

}  // namespace
}  // namespace varnu
