/*
 * Keeps the program name, the fatal hook and the exit claim as process-wide state. fatal() claims
 * the exit, takes the output lock and never releases it, flushes standard output, runs the hook,
 * writes one line to standard error with raw writes and ends with _exit(1).
 */
#include "utils/fatal.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

namespace varnu {

namespace {
std::string& progName() {
  static std::string name = "varnu";
  return name;
}
std::atomic<FatalHook> fatalHook{nullptr};
std::atomic<bool> exiting{false};

// Loops over partial writes and gives up on an error or a write of zero bytes.
void writeAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, data, len);
    if (n <= 0) return;
    data += n;
    len -= static_cast<size_t>(n);
  }
}
}  // namespace

void setProgramName(std::string_view argv0) {
  // Keeps only the text after the last slash, e.g. a/b/tool gives tool.
  auto slash = argv0.find_last_of('/');
  progName() = std::string(slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1));
}

const std::string& programName() { return progName(); }

void setFatalHook(FatalHook hook) { fatalHook.store(hook); }

void runFatalHook() {
  if (auto hook = fatalHook.load()) hook();
}

std::recursive_mutex& outputMutex() {
  static std::recursive_mutex m;
  return m;
}

void writeOut(std::string_view text) {
  std::lock_guard lock(outputMutex());
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// The exchange lets exactly one caller see the flag unset.
bool claimExit() { return !exiting.exchange(true); }

void waitForExit() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void fatal(std::string_view message) {
  // Only the first fatal error speaks; any other thread waits for the exit.
  if (!claimExit()) waitForExit();
  // The lock is never released, so no other thread writes to standard output afterwards; being
  // recursive, it does not block a thread that already holds it.
  outputMutex().lock();
  std::fflush(stdout);
  runFatalHook();
  std::string line = progName();
  line += ": ";
  line.append(message);
  line += '\n';
  writeAll(2, line.data(), line.size());
  ::_exit(1);
}

}  // namespace varnu
