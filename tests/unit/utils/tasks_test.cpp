#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "utils/tasks.hpp"

namespace varnu {
namespace {

using namespace std::chrono_literals;

// Holds a task until the test opens it or the task is stopped.
class Gate {
 public:
  void open() {
    {
      std::lock_guard lock(m_);
      open_ = true;
    }
    cv_.notify_all();
  }
  // True once opened, false when stopped first.
  bool pass(std::stop_token st) {
    std::unique_lock lock(m_);
    return cv_.wait(lock, st, [this] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable_any cv_;
  bool open_ = false;
};

class Events {
 public:
  void add(std::string e) {
    std::lock_guard lock(m_);
    events_.push_back(std::move(e));
  }
  std::vector<std::string> get() {
    std::lock_guard lock(m_);
    return events_;
  }

 private:
  std::mutex m_;
  std::vector<std::string> events_;
};

using Action = std::function<int(std::stop_token)>;

// A task that yields `value` at once.
Action ready(int value) {
  return [value](std::stop_token) { return value; };
}

// A task that yields `value` once its gate opens. When stopped instead, it
// logs the stop request (in the cancelling thread), takes a moment to wind
// down and logs its end: a canceller that did not wait would be seen.
Action gated(Gate& gate, Events& events, const std::string& name, int value, std::vector<std::stop_token>* tokens = nullptr) {
  return [&gate, &events, name, value, tokens](std::stop_token st) {
    if (tokens) tokens->push_back(st);
    std::stop_callback onStop(st, [&events, name] { events.add("stop " + name); });
    if (gate.pass(st)) return value;
    std::this_thread::sleep_for(30ms);
    events.add("end " + name);
    return -1;
  };
}

void waitEnded(const Task<int>& t) {
  while (!t.ended()) std::this_thread::sleep_for(1ms);
}

bool even(int v) { return v % 2 == 0; }

TEST(Tasks, HandlesFollowTheStartOrderAndKeepValuesAndExceptions) {
  struct Boom {
    int id;
  };
  std::vector<std::function<int()>> actions = {[] { return 1; }, []() -> int { throw Boom{7}; }, [] { return 3; }};
  auto tasks = asyncs(actions);
  ASSERT_EQ(tasks.size(), 3u);
  EXPECT_LT(tasks[0], tasks[1]);
  EXPECT_LT(tasks[1], tasks[2]);
  EXPECT_EQ(tasks[0].get(), 1);
  EXPECT_EQ(tasks[2].get(), 3);
  try {
    tasks[1].get();
    ADD_FAILURE() << "no exception";
  } catch (const Boom& b) {
    EXPECT_EQ(b.id, 7);
  }
  // Later starts compare larger than every earlier one.
  auto later = startTask([] { return 0; });
  EXPECT_GT(later, tasks[2]);
  later.get();
}

TEST(Tasks, RunOnALargeStack) {
  auto t = startTask([] {
    pthread_attr_t attr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &size);
      pthread_attr_destroy(&attr);
    }
    return size;
  });
  EXPECT_GE(t.get(), kTaskStackBytes);
}

TEST(Tasks, CancelWaitsForTheEndAndLeavesEndedTasksAlone) {
  Gate gate;
  Events events;
  auto running = startTask(gated(gate, events, "a", 0));
  std::this_thread::sleep_for(10ms);
  cancel(running);
  EXPECT_TRUE(running.ended());
  EXPECT_EQ(events.get(), (std::vector<std::string>{"stop a", "end a"}));

  std::stop_token doneToken;
  auto done = startTask([&doneToken](std::stop_token st) {
    doneToken = st;
    return 5;
  });
  EXPECT_EQ(done.get(), 5);
  cancel(done);
  EXPECT_FALSE(doneToken.stop_requested());
}

TEST(WaitF, EmptySetGivesTheDefaultAtOnce) {
  EXPECT_EQ(waitF(even, 42, std::set<Task<int>>{}), 42);
}

TEST(WaitF, TakesTheEndedTaskStartedFirstAndCancelsTheRestInStartOrder) {
  Gate gateA, gateB, gateC, gateD;
  Events events;
  auto tasks = asyncs(std::vector<Action>{gated(gateA, events, "a", 1), gated(gateB, events, "b", 2),
                                          gated(gateC, events, "c", 4), gated(gateD, events, "d", 6)});
  // c ends before b; both pass; a (started first) and d are still running.
  gateC.open();
  waitEnded(tasks[2]);
  gateB.open();
  waitEnded(tasks[1]);
  EXPECT_EQ(waitF(even, 0, std::set<Task<int>>(tasks.begin(), tasks.end())), 2);
  // a is cancelled and has ended before d is asked to stop; c had ended and
  // is not asked at all.
  EXPECT_EQ(events.get(), (std::vector<std::string>{"stop a", "end a", "stop d", "end d"}));
  for (const auto& t : tasks) EXPECT_TRUE(t.ended());
}

TEST(WaitF, ExaminesInStartOrderWhenSeveralHaveEnded) {
  // The first and third have ended with passing values, the second runs: the
  // first's value is taken, then the second and the third are cancelled in
  // that order (the third has ended already and is passed over).
  Gate gate;
  Events events;
  auto tasks = asyncs(std::vector<Action>{ready(10), gated(gate, events, "second", 0), ready(30)});
  waitEnded(tasks[0]);
  waitEnded(tasks[2]);
  EXPECT_EQ(waitF(even, 0, std::set<Task<int>>(tasks.begin(), tasks.end())), 10);
  EXPECT_EQ(events.get(), (std::vector<std::string>{"stop second", "end second"}));
}

TEST(WaitF, DropsFailingValuesAndWaitsForLaterEnds) {
  Gate gate;
  Events events;
  std::vector<std::stop_token> tokens;
  auto tasks = asyncs(std::vector<Action>{ready(1), gated(gate, events, "late", 8, &tokens), ready(3)});
  std::thread opener([&] {
    std::this_thread::sleep_for(50ms);
    gate.open();
  });
  EXPECT_EQ(waitF(even, 0, std::set<Task<int>>(tasks.begin(), tasks.end())), 8);
  opener.join();

  // Nothing passes: the default, once every task has ended, none cancelled.
  Gate slow;
  std::vector<std::stop_token> slowTokens;
  auto odd = asyncs(std::vector<Action>{ready(1), gated(slow, events, "slow", 5, &slowTokens), ready(7)});
  std::thread opener2([&] {
    std::this_thread::sleep_for(30ms);
    slow.open();
  });
  EXPECT_EQ(waitF(even, -2, std::set<Task<int>>(odd.begin(), odd.end())), -2);
  opener2.join();
  for (const auto& t : odd) EXPECT_TRUE(t.ended());
  ASSERT_EQ(slowTokens.size(), 1u);
  EXPECT_FALSE(slowTokens[0].stop_requested());
  EXPECT_EQ(events.get(), std::vector<std::string>{});
}

TEST(WaitF, AnExceptionOfTheTakenTaskPassesOutAndNothingIsCancelled) {
  struct Boom {
    int id;
  };
  Gate gate;
  Events events;
  auto tasks = asyncs(std::vector<Action>{[](std::stop_token) -> int { throw Boom{3}; },
                                          gated(gate, events, "other", 2)});
  waitEnded(tasks[0]);
  try {
    waitF(even, 0, std::set<Task<int>>(tasks.begin(), tasks.end()));
    ADD_FAILURE() << "no exception";
  } catch (const Boom& b) {
    EXPECT_EQ(b.id, 3);
  }
  EXPECT_FALSE(tasks[1].ended());
  EXPECT_TRUE(events.get().empty());
  cancel(tasks[1]);

  // An exception of a task that is never examined is never seen.
  auto quiet = asyncs(std::vector<Action>{ready(2), [](std::stop_token) -> int { throw Boom{4}; }});
  waitEnded(quiet[0]);
  waitEnded(quiet[1]);
  EXPECT_EQ(waitF(even, 0, std::set<Task<int>>(quiet.begin(), quiet.end())), 2);

  // The predicate's own failure passes out too, with no cancellation.
  Gate gate2;
  auto more = asyncs(std::vector<Action>{ready(1), gated(gate2, events, "kept", 2)});
  waitEnded(more[0]);
  auto refuses = [](int) -> bool { throw std::runtime_error("no"); };
  EXPECT_THROW(waitF(refuses, 0, std::set<Task<int>>(more.begin(), more.end())), std::runtime_error);
  EXPECT_FALSE(more[1].ended());
  gate2.open();
  EXPECT_EQ(more[1].get(), 2);
}

}  // namespace
}  // namespace varnu
