#pragma once
// Concurrent tasks: every action runs on a thread of its own, on a large stack
// (terms may be nested as deep as the input), and its task records either the
// value or the exception the action ended with.
//
// Tasks compare by the order in which they were started. An action may take a
// std::stop_token: cancel() requests a stop on it and then waits until the
// task has ended. How a stop reaches work that is blocked (a solver pipe, say)
// is the action's business: it registers a std::stop_callback that wakes it.
// A task that ends because it was stopped simply ends; its value or exception
// is never looked at.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <vector>

namespace varnu {

// Reserved address space per task; pages are committed only when touched.
inline constexpr std::size_t kTaskStackBytes = std::size_t{256} << 20;

namespace detail {

// The part of a task that does not depend on its value type. `ended` and
// `error` are guarded by the one lock all tasks share: tasks end rarely, and a
// waiter watching several tasks then needs a single place to sleep on.
struct TaskCore {
  explicit TaskCore(uint64_t i) : index(i) {}
  const uint64_t index;
  std::stop_source stop;
  bool ended = false;
  std::exception_ptr error;
};

uint64_t nextTaskIndex();
void startTaskThread(std::function<void()> body);
void markEnded(TaskCore& core, std::exception_ptr error);
bool hasEnded(const TaskCore& core);
void waitUntilEnded(const TaskCore& core);
// Blocks until one of the tasks has ended; returns the index in `cores` of
// the first one that has, in the order given.
std::size_t waitAnyEnded(const std::vector<const TaskCore*>& cores);
void cancelTask(TaskCore& core);

template <class Action>
using TaskValue = std::decay_t<
    typename std::conditional_t<std::is_invocable_v<Action&, std::stop_token>,
                                std::invoke_result<Action&, std::stop_token>, std::invoke_result<Action&>>::type>;

}  // namespace detail

template <class T>
class Task {
 public:
  // Position in the start order of all tasks of the program.
  uint64_t startIndex() const noexcept { return s_->index; }
  bool ended() const { return detail::hasEnded(*s_); }

  // Waits for the task's end; its value, or the exception it ended with
  // rethrown unchanged.
  const T& get() const {
    detail::waitUntilEnded(*s_);
    if (s_->error) std::rethrow_exception(s_->error);
    return *s_->value;
  }

  friend bool operator==(const Task& a, const Task& b) noexcept { return a.s_->index == b.s_->index; }
  friend std::strong_ordering operator<=>(const Task& a, const Task& b) noexcept { return a.s_->index <=> b.s_->index; }

 private:
  struct State : detail::TaskCore {
    using TaskCore::TaskCore;
    std::optional<T> value;  // written by the task before it is marked ended
  };
  explicit Task(std::shared_ptr<State> s) : s_(std::move(s)) {}

  std::shared_ptr<State> s_;

  template <class Action>
  friend Task<detail::TaskValue<Action>> startTask(Action action);
  template <class U>
  friend void cancel(const Task<U>& task);
  template <class U>
  friend Task<U> waitAny(const std::set<Task<U>>& tasks);
};

// Starts the action on a thread of its own and returns at once.
template <class Action>
Task<detail::TaskValue<Action>> startTask(Action action) {
  using T = detail::TaskValue<Action>;
  using State = typename Task<T>::State;
  auto state = std::make_shared<State>(detail::nextTaskIndex());
  // Shared so that the thread's body stays copyable for move-only actions.
  auto held = std::make_shared<Action>(std::move(action));
  detail::startTaskThread([state, held]() mutable {
    std::exception_ptr error;
    try {
      if constexpr (std::is_invocable_v<Action&, std::stop_token>) {
        state->value.emplace((*held)(state->stop.get_token()));
      } else {
        state->value.emplace((*held)());
      }
    } catch (...) {
      error = std::current_exception();
    }
    // What the action holds goes before anyone learns of the end, so a
    // canceller may tear down what the action pointed to.
    held.reset();
    detail::markEnded(*state, std::move(error));
  });
  return Task<T>(std::move(state));
}

// One task per action, started in list order; the handles in the same order.
template <class Action>
std::vector<Task<detail::TaskValue<Action>>> asyncs(std::vector<Action> actions) {
  std::vector<Task<detail::TaskValue<Action>>> tasks;
  tasks.reserve(actions.size());
  for (auto& a : actions) tasks.push_back(startTask(std::move(a)));
  return tasks;
}

// Requests a stop and waits until the task has ended. A task that has ended
// already is left alone.
template <class T>
void cancel(const Task<T>& task) {
  detail::cancelTask(*task.s_);
}

// Blocks until a task of the set has ended and returns the one started first
// among those that have.
template <class T>
Task<T> waitAny(const std::set<Task<T>>& tasks) {
  std::vector<const detail::TaskCore*> cores;
  cores.reserve(tasks.size());
  for (const auto& t : tasks) cores.push_back(t.s_.get());
  auto it = tasks.begin();
  std::advance(it, static_cast<std::ptrdiff_t>(detail::waitAnyEnded(cores)));
  return *it;
}

// Waits for the first acceptable value: takes ended tasks in start order and
// tests their values with `pred` in the calling thread. The first that passes
// is returned after every other task of the set has been cancelled, one after
// another in start order. A task that ended with an exception makes waitF
// rethrow it when that task is taken, leaving the others running. No task
// left: `fallback`.
template <class T, class Pred>
T waitF(Pred&& pred, T fallback, std::set<Task<T>> tasks) {
  while (!tasks.empty()) {
    Task<T> taken = waitAny(tasks);
    const T& value = taken.get();
    if (pred(value)) {
      tasks.erase(taken);
      for (const auto& t : tasks) cancel(t);
      return value;
    }
    tasks.erase(taken);
  }
  return fallback;
}

}  // namespace varnu
