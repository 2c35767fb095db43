#pragma once
// The time limit of the analysis. C++ cannot interrupt the main thread, so a
// watchdog thread ends the whole process on expiry: it stops the solvers in
// start order, prints the timeout notice under the output lock and exits with
// status 0. Work that never waits on a solver cannot outlive the limit.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace varnu {

class Watchdog {
 public:
  // A limit of `seconds`; a negative value means no limit.
  explicit Watchdog(int64_t seconds);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Ends the guarded stage. If the limit has already fired, never returns:
  // the watchdog is ending the process.
  void finish();

 private:
  void watch(std::chrono::steady_clock::time_point deadline);

  int64_t seconds_;
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

}  // namespace varnu
