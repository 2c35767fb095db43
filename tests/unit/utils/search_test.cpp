/*
 * Tests pin down findMs, which runs actions lazily in order and returns the first value its
 * predicate accepts; findM, which tests each optional result itself and returns it unwrapped; and
 * lenSensitiveZip, which pairs equal-length lists and exits otherwise. The logging helper records
 * each run, so a test can see which actions were called.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ranges>
#include <stdexcept>
#include <string>
#include <vector>

#include "utils/search.hpp"

namespace varnu {
namespace {

// Actions that log their runs and yield the given values.
std::vector<std::function<int()>> logging(std::vector<int>& log, std::vector<int> values) {
  std::vector<std::function<int()>> actions;
  // Each action captures log by reference, so log must outlive the returned actions.
  for (int v : values) actions.push_back([&log, v] {
    log.push_back(v);
    return v;
  });
  return actions;
}

bool even(int v) { return v % 2 == 0; }

TEST(FindMs, RunsActionsInOrderUntilAValuePasses) {
  struct Case {
    std::vector<int> values;
    std::optional<int> result;
    std::vector<int> run;
  };
  // Each case gives the values, the expected result and the values actually run; with no passing
  // value every action runs and the result is empty.
  const Case cases[] = {
      {{}, std::nullopt, {}},
      {{1, 4, 6}, 4, {1, 4}},  // the third action never runs
      {{2, 4}, 2, {2}},
      {{1, 3, 5}, std::nullopt, {1, 3, 5}},
  };
  for (const auto& c : cases) {
    std::vector<int> log;
    EXPECT_EQ(findMs(even, logging(log, c.values)), c.result);
    EXPECT_EQ(log, c.run);
  }
}

TEST(FindMs, AFailingActionOrPredicateEndsTheSearch) {
  std::vector<int> log;
  auto actions = logging(log, {1, 2});
  // The throwing action sits between 1 and 2, so 1 runs, the exception leaves findMs and 2 never
  // runs.
  actions.insert(actions.begin() + 1, []() -> int { throw std::runtime_error("step failed"); });
  EXPECT_THROW(findMs(even, actions), std::runtime_error);
  EXPECT_EQ(log, std::vector<int>{1});

  log.clear();
  auto picky = [](int v) -> bool {
    if (v == 3) throw std::logic_error("cannot judge");
    return false;
  };
  // The predicate throws on 3, so the action for 5 never runs and the log stops at {1, 3}.
  EXPECT_THROW(findMs(picky, logging(log, {1, 3, 5})), std::logic_error);
  EXPECT_EQ(log, (std::vector<int>{1, 3}));
}

TEST(FindMs, TakesAnyRangeOfActionsAndMovesTheValueOut) {
  int runs = 0;
  // A lazy view of 100 actions, where action i yields a string of i copies of 'x'.
  auto actions = std::views::iota(0, 100) | std::views::transform([&runs](int i) {
                   return [&runs, i] {
                     ++runs;
                     return std::string(static_cast<std::size_t>(i), 'x');
                   };
                 });
  auto found = findMs([](const std::string& s) { return s.size() == 3; }, actions);
  EXPECT_EQ(found, std::optional<std::string>("xxx"));
  // Lengths 0, 1 and 2 fail and 3 passes, so only four of the hundred actions run.
  EXPECT_EQ(runs, 4);
}

TEST(FindM, TestsTheOptionalItselfAndReturnsItUnwrapped) {
  std::vector<std::function<std::optional<int>()>> actions = {[] { return std::optional<int>(); },
                                                              [] { return std::optional<int>(3); },
                                                              [] { return std::optional<int>(4); }};
  auto present = [](const std::optional<int>& v) { return v.has_value(); };
  EXPECT_EQ(findM(present, actions), std::optional<int>(3));

  // A predicate that accepts "no value" gives no value, though an action passed.
  int runs = 0;
  std::vector<std::function<std::optional<int>()>> counted = {[&] {
                                                                ++runs;
                                                                return std::optional<int>();
                                                              },
                                                              [&] {
                                                                ++runs;
                                                                return std::optional<int>(1);
                                                              }};
  EXPECT_EQ(findM([](const std::optional<int>& v) { return !v; }, counted), std::nullopt);
  EXPECT_EQ(runs, 1);

  EXPECT_EQ(findM(present, std::vector<std::function<std::optional<int>()>>{}), std::nullopt);
}

TEST(LenSensitiveZip, PairsElementsOfEqualLengthLists) {
  EXPECT_TRUE((lenSensitiveZip(std::vector<int>{}, std::vector<std::string>{}).empty()));
  auto pairs = lenSensitiveZip(std::vector<int>{1, 2, 3}, std::vector<std::string>{"a", "b", "c"});
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0], std::make_pair(1, std::string("a")));
  EXPECT_EQ(pairs[2], std::make_pair(3, std::string("c")));
}

TEST(LenSensitiveZipDeathTest, DifferentLengthsEndTheProgram) {
  // With lengths 6 and 5 the message ends the process with status 1, and the regex anchors it to
  // the end of the output after a colon; the second call shows an empty list against one element
  // is caught too.
  EXPECT_EXIT(lenSensitiveZip(std::vector<int>(6), std::vector<int>(5)), testing::ExitedWithCode(1),
              ": lenSensitiveZip: lengths of lists do not match\\.\n$");
  EXPECT_EXIT(lenSensitiveZip(std::vector<int>(), std::vector<int>(1)), testing::ExitedWithCode(1),
              "lenSensitiveZip: lengths of lists do not match\\.");
}

}  // namespace
}  // namespace varnu
