#include "utils/tasks.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "utils/large_stack.hpp"

namespace varnu::detail {

namespace {
std::mutex& taskMutex() {
  static std::mutex m;
  return m;
}
std::condition_variable& taskEnded() {
  static std::condition_variable cv;
  return cv;
}
}  // namespace

uint64_t nextTaskIndex() {
  static std::atomic<uint64_t> next{0};
  return next.fetch_add(1);
}

void startTaskThread(std::function<void()> body) { startOnLargeStack(std::move(body), kTaskStackBytes); }

void markEnded(TaskCore& core, std::exception_ptr error) {
  {
    std::lock_guard lock(taskMutex());
    core.error = std::move(error);
    core.ended = true;
  }
  taskEnded().notify_all();
}

bool hasEnded(const TaskCore& core) {
  std::lock_guard lock(taskMutex());
  return core.ended;
}

void waitUntilEnded(const TaskCore& core) {
  std::unique_lock lock(taskMutex());
  taskEnded().wait(lock, [&] { return core.ended; });
}

std::size_t waitAnyEnded(const std::vector<const TaskCore*>& cores) {
  std::unique_lock lock(taskMutex());
  for (;;) {
    for (std::size_t i = 0; i < cores.size(); ++i) {
      if (cores[i]->ended) return i;
    }
    taskEnded().wait(lock);
  }
}

void cancelTask(TaskCore& core) {
  if (hasEnded(core)) return;
  // Runs the task's stop callbacks here, without the lock: they may have to
  // wake a thread that is about to end and mark itself ended.
  core.stop.request_stop();
  waitUntilEnded(core);
}

}  // namespace varnu::detail
