#pragma once
// Runs work on a thread with a large stack, so that recursion whose depth
// follows the input (deeply nested terms) does not overflow. The stack is only
// reserved address space; pages are committed as they are touched.
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace varnu {

inline constexpr std::size_t kLargeStackBytes = std::size_t{1} << 30;

// Starts fn on a new thread with the given stack size and waits for it.
// An exception thrown by fn is rethrown in the caller.
void runOnLargeStack(const std::function<void()>& fn, std::size_t stackBytes = kLargeStackBytes);

// Starts fn on a new detached thread with the given stack size and returns at
// once. fn must not throw: nobody is left to receive the exception.
void startOnLargeStack(std::function<void()> fn, std::size_t stackBytes);

template <class Fn>
auto withLargeStack(Fn&& fn) -> std::invoke_result_t<Fn> {
  using R = std::invoke_result_t<Fn>;
  if constexpr (std::is_void_v<R>) {
    runOnLargeStack([&] { fn(); });
  } else {
    std::optional<R> result;
    runOnLargeStack([&] { result.emplace(fn()); });
    return std::move(*result);
  }
}

}  // namespace varnu
