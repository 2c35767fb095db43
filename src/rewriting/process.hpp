#pragma once
// Child processes behind three pipes: the platform layer of the solver
// dialogue. Every pipe end is close-on-exec, so no child inherits another
// child's pipes, and every started process is recorded so that a fatal error
// can end them all before the program exits.
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnu {

// Ignores SIGPIPE for the whole program: a solver that has died makes a write
// fail with EPIPE (a missing response) instead of killing the analyser. The
// driver calls it at start; starting a process calls it too.
void ignoreSigpipe();

// Writes text and a line end to standard output under the output lock, then
// flushes, so log lines of concurrent solvers never interleave.
void logLine(std::string_view text);

// The process part of a child: its pid and whether it has been reaped. Signals
// are sent only under the lock and only while the child is unreaped, so a pid
// that the system may have handed on is never signalled.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const noexcept { return pid_; }

  // Sends SIGTERM unless the child is already reaped, then waits for it; a
  // child still alive after a grace period is killed with SIGKILL, so the
  // call cannot hang. Returns the exit status (the negated signal number when
  // a signal ended it); later calls return the same status at once.
  int terminate();

  // Sends SIGTERM unless the child is already reaped, without waiting:
  // several children can then end at once, terminate() reaping each after.
  void requestTerminate();

  // The status once the child has been reaped.
  std::optional<int> status() const;

 private:
  const pid_t pid_;
  mutable std::mutex m_;
  bool reaped_ = false;
  int status_ = 0;
};

// A started child with our ends of its pipes (non-blocking, close-on-exec).
struct SpawnedProcess {
  std::shared_ptr<ChildProcess> process;
  int stdinFd = -1;   // we write the child's standard input here
  int stdoutFd = -1;  // and read its standard output
  int stderrFd = -1;  // and its standard error here
};

// Starts `program`, found through the search path, with `args`, inheriting the
// working directory and the environment, with a default signal mask and
// default SIGPIPE and SIGTERM handling. On failure returns the errno value of
// process creation in `error` and no process.
std::optional<SpawnedProcess> spawnProcess(const std::string& program, const std::vector<std::string>& args,
                                           int& error);

// Terminates every process started by spawnProcess that has not been reaped,
// in start order. It writes nothing and waits for no thread, so it is safe in
// the fatal-error hook, where it is installed at the first start.
void stopAllSolvers();

// Closes a descriptor; on failure returns the error text, else nothing.
std::optional<std::string> closeFd(int fd);

}  // namespace varnu
