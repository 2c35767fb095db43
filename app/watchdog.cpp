#include "watchdog.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "rewriting/process.hpp"
#include "utils/fatal.hpp"

namespace varnu {

Watchdog::Watchdog(int64_t seconds) : seconds_(seconds) {
  if (seconds < 0) return;
  // Limits beyond what the clock can represent are no limit at all.
  constexpr int64_t kMaxSeconds = int64_t{100} * 365 * 24 * 3600;
  if (seconds > kMaxSeconds) return;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  thread_ = std::thread([this, deadline] { watch(deadline); });
}

Watchdog::~Watchdog() {
  finish();
  if (thread_.joinable()) thread_.join();
}

void Watchdog::finish() {
  std::unique_lock lock(m_);
  if (fired_) {
    lock.unlock();
    waitForExit();
  }
  done_ = true;
  cv_.notify_all();
}

void Watchdog::watch(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(m_);
  if (cv_.wait_until(lock, deadline, [this] { return done_; })) return;
  fired_ = true;
  lock.unlock();
  // Another thread may already be ending the process with a fatal error.
  if (!claimExit()) waitForExit();
  // Stop the solvers before taking the output lock: their error-stream
  // threads may need that lock to finish.
  stopAllSolvers();
  outputMutex().lock();
  std::fflush(stdout);
  std::string notice = "Timeout after " + std::to_string(seconds_) + " seconds.\n";
  std::fwrite(notice.data(), 1, notice.size(), stdout);
  std::fflush(stdout);
  ::_exit(0);
}

}  // namespace varnu
