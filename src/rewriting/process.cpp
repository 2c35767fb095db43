/*
 * Starts child processes behind three pipes, keeps a registry of them and ends them on request.
 * spawnProcess creates the pipes and starts the child with posix_spawnp, with a reset signal mask
 * and default SIGPIPE and SIGTERM handling. It closes the child's ends, makes ours non-blocking
 * and records the new ChildProcess as a weak pointer. Its first call also ignores SIGPIPE and
 * installs stopAllSolvers as the fatal hook. ChildProcess signals and reaps only under its own
 * mutex, and terminate escalates from SIGTERM to SIGKILL. stopAllSolvers copies the live entries
 * under the registry lock, then terminates them after releasing it.
 */
#include "rewriting/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "utils/fatal.hpp"

extern char** environ;

namespace varnu {

namespace {

// How long a child may take to end after SIGTERM before it is killed.
constexpr auto kTerminateGrace = std::chrono::seconds(1);

std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}

std::vector<std::weak_ptr<ChildProcess>>& registry() {
  static std::vector<std::weak_ptr<ChildProcess>> r;
  return r;
}

void remember(const std::shared_ptr<ChildProcess>& p) {
  std::lock_guard lock(registryMutex());
  auto& r = registry();
  // Entries whose process is gone or already reaped are pruned on each insert, so the registry
  // does not keep ended children.
  std::erase_if(r, [](const std::weak_ptr<ChildProcess>& w) {
    auto q = w.lock();
    return !q || q->status().has_value();
  });
  r.push_back(p);
}

// Normal exits map to 0..255 and deaths by signal to the negated signal number, e.g. SIGKILL gives
// -9.
int decodeStatus(int st) {
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  if (WIFSIGNALED(st)) return -WTERMSIG(st);
  return -1;
}

// A pipe whose both ends are close-on-exec and numbered above 2, so that the
// dup2 onto 0, 1 or 2 in the child never meets an end that already has that
// number (a no-op dup2 would leave close-on-exec set).
bool makePipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    if (fds[i] > 2) continue;
    // Duplicates onto the lowest free descriptor of at least 3, keeping close-on-exec on the copy.
    int moved = ::fcntl(fds[i], F_DUPFD_CLOEXEC, 3);
    // Saved because the close below may overwrite errno.
    int saved = errno;
    ::close(fds[i]);
    if (moved < 0) {
      ::close(fds[1 - i]);
      errno = saved;
      return false;
    }
    fds[i] = moved;
  }
  return true;
}

void closeBoth(int fds[2]) {
  if (fds[0] >= 0) ::close(fds[0]);
  if (fds[1] >= 0) ::close(fds[1]);
}

void setNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

void ignoreSigpipe() {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGPIPE, &sa, nullptr);
}

void logLine(std::string_view text) {
  std::lock_guard lock(outputMutex());
  std::string line(text);
  line += '\n';
  writeOut(line);
  std::fflush(stdout);
}

// Dropping the last owner of a child therefore signals and reaps it if that has not happened yet.
ChildProcess::~ChildProcess() { terminate(); }

void ChildProcess::requestTerminate() {
  std::lock_guard lock(m_);
  if (!reaped_) ::kill(pid_, SIGTERM);
}

int ChildProcess::terminate() {
  std::lock_guard lock(m_);
  if (reaped_) return status_;
  ::kill(pid_, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + kTerminateGrace;
  auto pause = std::chrono::microseconds(50);
  bool killed = false;
  for (;;) {
    int st = 0;
    // Polls while the grace period lasts; after SIGKILL it blocks, since the child must then end.
    pid_t r = ::waitpid(pid_, &st, killed ? 0 : WNOHANG);
    if (r == pid_) {
      status_ = decodeStatus(st);
      break;
    }
    // EINTR only retries; any other failure means there is no child left to wait for.
    if (r < 0 && errno != EINTR) {
      // Reaped elsewhere (for instance SIGCHLD ignored): nothing left to end.
      status_ = -1;
      break;
    }
    if (r == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid_, SIGKILL);
        killed = true;
      } else {
        std::this_thread::sleep_for(pause);
        // The pause doubles from 50 µs (50, 100, 200, …) and is capped at 10 ms.
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
      }
    }
  }
  // Set on every way out of the loop, so status() and later calls return the stored value.
  reaped_ = true;
  return status_;
}

std::optional<int> ChildProcess::status() const {
  std::lock_guard lock(m_);
  if (!reaped_) return std::nullopt;
  return status_;
}

std::optional<SpawnedProcess> spawnProcess(const std::string& program, const std::vector<std::string>& args,
                                           int& error) {
  static std::once_flag once;
  std::call_once(once, [] {
    ignoreSigpipe();
    setFatalHook(&stopAllSolvers);
  });

  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // Pipes not yet created still hold -1, which closeBoth skips.
  if (!makePipe(in) || !makePipe(out) || !makePipe(err)) {
    error = errno;
    closeBoth(in);
    closeBoth(out);
    closeBoth(err);
    return std::nullopt;
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // dup2 in the child clears close-on-exec on 0, 1 and 2, while the original ends, all above 2,
  // close at exec.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // A solver must not inherit blocked signals or our ignored SIGPIPE.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawnp returns its error number instead of setting errno, hence error = rc below.
  int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    error = rc;
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    return std::nullopt;
  }
  // Only our ends are made non-blocking; the child's standard streams keep their own flags.
  setNonBlocking(in[1]);
  setNonBlocking(out[0]);
  setNonBlocking(err[0]);
  SpawnedProcess sp{std::make_shared<ChildProcess>(pid), in[1], out[0], err[0]};
  remember(sp.process);
  return sp;
}

void stopAllSolvers() {
  std::vector<std::shared_ptr<ChildProcess>> live;
  {
    std::lock_guard lock(registryMutex());
    for (const auto& w : registry()) {
      if (auto p = w.lock()) live.push_back(std::move(p));
    }
  }
  // Terminated one at a time without the registry lock, so a slow child does not block remember().
  for (const auto& p : live) p->terminate();
}

std::optional<std::string> closeFd(int fd) {
  if (::close(fd) == 0) return std::nullopt;
  // Reads errno right after the failed close, before any other call can change it.
  return std::string("close: ") + std::strerror(errno);
}

}  // namespace varnu
