#pragma once
// Searching a list of actions in order, and pairing two lists of equal length.
//
// An action is anything callable without arguments: a plain function, or a
// step of an analysis computation that captures its Analysis&. The search
// catches nothing, so an action that fails (an analysis error thrown as an
// exception, say) ends the search with that failure and no later action runs.
#include <cstddef>
#include <optional>
#include <ranges>
#include <type_traits>
#include <utility>
#include <vector>

#include "utils/fatal.hpp"

namespace varnu {

// Runs the actions one after another and returns the first value that passes
// `pred`; the actions after it are not run. Nothing passes (or no actions):
// no value.
template <class Pred, std::ranges::input_range Actions>
auto findMs(Pred&& pred, Actions&& actions)
    -> std::optional<std::decay_t<std::invoke_result_t<std::ranges::range_reference_t<Actions>>>> {
  for (auto&& action : actions) {
    auto value = action();
    if (pred(std::as_const(value))) return std::optional<decltype(value)>(std::move(value));
  }
  return std::nullopt;
}

// Like findMs for actions that yield an optional value themselves: the
// predicate tests that optional, and the first one that passes is the result
// as it is (so a predicate that accepts "no value" can make the result empty
// although an action passed).
template <class Pred, std::ranges::input_range Actions>
auto findM(Pred&& pred, Actions&& actions)
    -> std::decay_t<std::invoke_result_t<std::ranges::range_reference_t<Actions>>> {
  using Opt = std::decay_t<std::invoke_result_t<std::ranges::range_reference_t<Actions>>>;
  for (auto&& action : actions) {
    Opt value = action();
    if (pred(std::as_const(value))) return value;
  }
  return Opt{};
}

// Pairs the i-th element of `as` with the i-th of `bs`. Lists of different
// lengths are a programming error of the caller and end the program.
template <class A, class B>
std::vector<std::pair<A, B>> lenSensitiveZip(std::vector<A> as, std::vector<B> bs) {
  const std::size_t n = as.size();
  if (n != bs.size()) fatal("lenSensitiveZip: lengths of lists do not match.");
  std::vector<std::pair<A, B>> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.emplace_back(std::move(as[i]), std::move(bs[i]));
  return out;
}

}  // namespace varnu
