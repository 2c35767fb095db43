#include "rewriting/solver.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace varnu {

namespace {

const SExpr& checkSatCommand() {
  static const SExpr c = atoms({"check-sat"});
  return c;
}
const std::vector<SExpr>& startupCommands() {
  static const std::vector<SExpr> cs = {atoms({"set-option", ":print-success", "true"}),
                                        atoms({"set-option", ":produce-models", "true"})};
  return cs;
}

constexpr std::string_view kExpectSuccess = "success";
constexpr std::string_view kExpectCheck = "unsat, unknown, or sat";

SolverFailure unexpectedAnswer(std::string_view expected, const SExpr& answer) {
  std::string m = "user error (Unexpected result from the SMT solver:\n  Expected: ";
  m += expected;
  m += "\n  Result: ";
  appendSExpr(m, answer);
  m += "\n)";
  return SolverFailure(SolverFailure::Kind::UserError, std::move(m));
}

std::optional<Result> checkAnswer(const SExpr& a) {
  if (a.isAtom("sat")) return Result::Sat;
  if (a.isAtom("unsat")) return Result::Unsat;
  if (a.isAtom("unknown")) return Result::Unknown;
  return std::nullopt;
}

void wake(int fd) {
  // One byte suffices: the pipe stays readable from then on.
  char b = 'x';
  ssize_t n = ::write(fd, &b, 1);
  (void)n;
}

std::string startFailureText(const std::string& program, int error) {
  return "Could not start the SMT solver " + program + ": " + std::strerror(error);
}

}  // namespace

SolverCommandLine solverCommandLine(ExtSolver kind, int64_t timeoutSeconds) {
  switch (kind) {
    case ExtSolver::Z3: return {"z3", {"-smt2", "-in"}};
    case ExtSolver::CVC5: return {"cvc5", {"--incremental"}};
    case ExtSolver::Yices: {
      // t + 1 without overflow for the largest t.
      std::string limit = timeoutSeconds == std::numeric_limits<int64_t>::max()
                              ? std::string("9223372036854775808")
                              : std::to_string(timeoutSeconds + 1);
      return {"yices-smt2", {"--incremental", "--timeout=" + limit}};
    }
  }
  return {};
}

Solver::Solver(SpawnedProcess p, bool debug)
    : process_(std::move(p.process)),
      debug_(debug),
      stdinFd_(p.stdinFd),
      stdoutFd_(p.stdoutFd),
      stderrFd_(p.stderrFd) {
  if (::pipe2(cmdWake_, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(drainWake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    int e = errno;
    for (int fd : {stdinFd_, stdoutFd_, stderrFd_, cmdWake_[0], cmdWake_[1]}) {
      if (fd >= 0) ::close(fd);
    }
    process_->terminate();
    throw SolverFailure(SolverFailure::Kind::StartFailure, std::string("Could not start the SMT solver: ") +
                                                               std::strerror(e));
  }
  drain_ = std::thread([this] { drainStderr(); });
}

Solver::~Solver() {
  forceStop();
  for (int fd : {cmdWake_[0], cmdWake_[1], drainWake_[0], drainWake_[1]}) ::close(fd);
}

void Solver::drainStderr() {
  std::string pending;
  char buf[4096];
  auto emitLines = [&] {
    std::size_t start = 0;
    for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n', start)) {
      if (debug_) logLine("[stderr] " + pending.substr(start, nl - start));
      start = nl + 1;
    }
    pending.erase(0, start);
  };
  bool ended = false;
  while (!ended) {
    pollfd fds[2] = {{stderrFd_, POLLIN, 0}, {drainWake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bool givingUp = fds[1].revents != 0;
    // When giving up, take only what is there now: a writer that never stops
    // must not keep this thread alive.
    std::size_t budget = givingUp ? 1 << 16 : std::numeric_limits<std::size_t>::max();
    while (budget > 0) {
      ssize_t n = ::read(stderrFd_, buf, sizeof buf);
      if (n > 0) {
        pending.append(buf, static_cast<std::size_t>(n));
        emitLines();
        budget = budget > static_cast<std::size_t>(n) ? budget - static_cast<std::size_t>(n) : 0;
        if (!givingUp) break;
        continue;
      }
      if (n == 0) {
        ended = true;
        break;
      }
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return;  // a failure ends the thread silently
      break;
    }
    if (givingUp) ended = true;
  }
  if (!pending.empty() && debug_) logLine("[stderr] " + pending);
}

void Solver::stopDrain() {
  wake(drainWake_[1]);
  if (drain_.joinable() && drain_.get_id() != std::this_thread::get_id()) drain_.join();
}

void Solver::terminateAndClose() {
  process_->terminate();
  closeWithoutReaping();
}

void Solver::closeWithoutReaping() {
  if (closed_) return;
  closed_ = true;
  answersEnded_ = true;
  stopDrain();
  for (int fd : {stdinFd_, stdoutFd_, stderrFd_}) {
    if (auto err = closeFd(fd); err && debug_) logLine(*err);
  }
}

void Solver::failMissing() {
  terminateAndClose();
  throw SolverFailure(SolverFailure::Kind::MissingResponse, std::string(kMissingResponse));
}

void Solver::failWoken() {
  if (interrupted_.load()) {
    // A cancelled task ends at once; the process is asked to end and is
    // reaped when its owner force-stops it.
    process_->requestTerminate();
    closeWithoutReaping();
    throw Cancelled();
  }
  failMissing();  // force-stopped from another thread
}

void Solver::checkUsable() {
  if (interrupted_.load()) failWoken();
  if (closed_ || answersEnded_) failMissing();
}

bool Solver::writeSome() {
  while (outboxTaken_ < outbox_.size()) {
    ssize_t n = ::write(stdinFd_, outbox_.data() + outboxTaken_, outbox_.size() - outboxTaken_);
    if (n > 0) {
      outboxTaken_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Drop the text written once it outweighs the rest, so that a solver
      // that keeps lagging behind does not keep it all.
      if (outboxTaken_ >= 4096 && outboxTaken_ * 2 >= outbox_.size()) {
        outbox_.erase(0, outboxTaken_);
        outboxTaken_ = 0;
      }
      return true;
    }
    return false;
  }
  outbox_.clear();
  outboxTaken_ = 0;
  return true;
}

void Solver::readSome() {
  char buf[4096];
  ssize_t n = ::read(stdoutFd_, buf, sizeof buf);
  if (n > 0) {
    buffer_.append(buf, static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    outputEnded_ = true;
  }
}

void Solver::dropOutbox() {
  outbox_.clear();
  outboxTaken_ = 0;
}

Solver::Wait Solver::flushOutbox() {
  while (outboxTaken_ < outbox_.size()) {
    // Keep reading answers while writing: a solver blocked on a full output
    // pipe would otherwise stop reading its input.
    pollfd fds[3] = {{stdinFd_, POLLOUT, 0}, {cmdWake_[0], POLLIN, 0}, {outputEnded_ ? -1 : stdoutFd_, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return Wait::Ended;
    }
    if (fds[1].revents != 0) return Wait::Woken;
    if (fds[2].revents != 0) readSome();
    if (fds[0].revents != 0 && !writeSome()) {
      dropOutbox();
      return Wait::Ended;
    }
  }
  return Wait::Ready;
}

Solver::Wait Solver::fillBuffer() {
  for (;;) {
    // Queries written ahead go on into the solver while we wait: the answer
    // waited for may belong to one of them.
    bool writing = outboxTaken_ < outbox_.size();
    pollfd fds[3] = {{stdoutFd_, POLLIN, 0}, {cmdWake_[0], POLLIN, 0}, {writing ? stdinFd_ : -1, POLLOUT, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return Wait::Ended;
    }
    if (fds[1].revents != 0) return Wait::Woken;
    // A solver that stopped reading may still answer what it has read; the
    // answers tell whether the rest is missing.
    if (fds[2].revents != 0 && !writeSome()) dropOutbox();
    if (fds[0].revents == 0) continue;
    std::size_t before = buffer_.size();
    readSome();
    if (buffer_.size() > before) return Wait::Ready;
    if (outputEnded_) return Wait::Ended;
  }
}

void Solver::send(const std::string& text) {
  outbox_ += text;
  switch (flushOutbox()) {
    case Wait::Ready: return;
    case Wait::Ended: failMissing();
    case Wait::Woken: failWoken();
  }
}

SExpr Solver::receive() {
  for (;;) {
    if (answersEnded_) failMissing();
    SExprRead r = readSExpr(std::string_view(buffer_).substr(taken_), outputEnded_);
    if (r.status == SExprRead::Status::Done) {
      taken_ += r.consumed;
      // Drop the text taken once it outweighs the rest, so many answers
      // read in one go cost linear time.
      if (taken_ >= 4096 && taken_ * 2 >= buffer_.size()) {
        buffer_.erase(0, taken_);
        taken_ = 0;
      }
      return std::move(r.value);
    }
    if (r.status == SExprRead::Status::Fail) {
      answersEnded_ = true;
      failMissing();
    }
    switch (fillBuffer()) {
      case Wait::Ready: break;
      case Wait::Ended: outputEnded_ = true; break;
      case Wait::Woken: failWoken();
    }
  }
}

SExpr Solver::command(const SExpr& c) { return commandText(renderSExpr(c)); }

SExpr Solver::commandText(std::string_view command) {
  std::lock_guard lock(io_);
  if (interrupted_.load()) failWoken();
  std::string text(command);
  if (debug_) logLine("[send->] " + text);
  if (closed_ || answersEnded_) failMissing();
  text += '\n';
  send(text);
  SExpr answer = receive();
  if (debug_) logLine("[<-recv] " + renderSExpr(answer));
  return answer;
}

void Solver::ackCommand(const SExpr& c) {
  SExpr answer = command(c);
  if (!answer.isAtom(kExpectSuccess)) throw unexpectedAnswer(kExpectSuccess, answer);
}

Result Solver::check() {
  SExpr answer = command(checkSatCommand());
  if (auto r = checkAnswer(answer)) return *r;
  throw unexpectedAnswer(kExpectCheck, answer);
}

Result Solver::checkInNewScope(const std::vector<SExpr>& body) {
  std::string text;
  for (const auto& c : body) {
    appendSExpr(text, c);
    text += '\n';
  }
  return checkInNewScopeText(text);
}

namespace {
std::size_t lineCount(std::string_view lines) {
  std::size_t n = 0;
  for (char ch : lines) n += ch == '\n';
  return n;
}
}  // namespace

Result Solver::checkInNewScopeText(std::string_view bodyLines) {
  if (debug_) {
    // One command at a time, so that the log shows each answer after its command.
    return inNewScope([&] {
      std::size_t start = 0;
      for (auto nl = bodyLines.find('\n'); nl != std::string_view::npos; nl = bodyLines.find('\n', start)) {
        SExpr answer = commandText(bodyLines.substr(start, nl - start));
        if (!answer.isAtom(kExpectSuccess)) throw unexpectedAnswer(kExpectSuccess, answer);
        start = nl + 1;
      }
      return check();
    });
  }
  std::lock_guard lock(io_);
  sendQueryLocked(bodyLines, lineCount(bodyLines));
  return resultOfLocked(nextTicket_ - 1);
}

uint64_t Solver::sendQuery(std::string_view bodyLines) {
  std::lock_guard lock(io_);
  sendQueryLocked(bodyLines, lineCount(bodyLines));
  return nextTicket_ - 1;
}

Result Solver::resultOf(uint64_t ticket) {
  std::lock_guard lock(io_);
  return resultOfLocked(ticket);
}

Result Solver::resultOfLocked(uint64_t ticket) {
  if (auto it = answered_.find(ticket); it != answered_.end()) {
    Answered a = std::move(it->second);
    answered_.erase(it);
    if (a.failure) std::rethrow_exception(a.failure);
    return a.result;
  }
  if (ticket < firstUnread_ || ticket >= nextTicket_) failMissing();  // claimed twice, or never sent
  while (firstUnread_ < ticket) {
    // An answer read on the way is judged when its own query is claimed: the
    // computation may end before that, and then it never counts.
    Answered a;
    try {
      a.result = receiveQueryLocked();
    } catch (const SolverFailure&) {
      a.failure = std::current_exception();
    }
    answered_.emplace(firstUnread_++, std::move(a));
  }
  ++firstUnread_;
  return receiveQueryLocked();
}

void Solver::abandonPendingQueries() {
  std::lock_guard lock(io_);
  answered_.clear();
  if (pending_.empty()) return;  // nothing outstanding: the solver is still in step
  // The solver may be busy with a query whose answer nobody will read, or
  // have stopped answering: it is asked to end and gets no further command.
  pending_.clear();
  dropOutbox();
  process_->requestTerminate();
  closeWithoutReaping();
}

std::size_t Solver::backlog() {
  std::lock_guard lock(io_);
  return outbox_.size() - outboxTaken_;
}

void Solver::sendQueryLocked(std::string_view bodyLines, std::size_t commands) {
  checkUsable();
  outbox_ += "(push 1)\n";
  outbox_ += bodyLines;
  outbox_ += "(check-sat)\n(pop 1)\n";
  // Never wait here for the solver to take it in: an answer already on its
  // way may end the computation. A failed write shows as missing answers.
  if (!writeSome()) dropOutbox();
  pending_.push_back(commands);
  ++nextTicket_;
}

Result Solver::receiveQueryLocked() {
  if (pending_.empty()) failMissing();
  const std::size_t commands = pending_.front();
  pending_.pop_front();
  // The answers are judged as if each command had waited for the one before,
  // but all of the query's answers are taken first, so that the answers of
  // the queries after it stay in step.
  std::optional<SolverFailure> failure;
  auto expectSuccess = [&] {
    SExpr a = receive();
    if (!failure && !a.isAtom(kExpectSuccess)) failure = unexpectedAnswer(kExpectSuccess, a);
  };
  expectSuccess();  // push
  for (std::size_t i = 0; i < commands; ++i) expectSuccess();
  Result result = Result::Unknown;
  SExpr a = receive();
  if (!failure) {
    if (auto r = checkAnswer(a)) {
      result = *r;
    } else {
      failure = unexpectedAnswer(kExpectCheck, a);
    }
  }
  // A pop that fails puts its failure in the place of the body's.
  a = receive();
  if (!a.isAtom(kExpectSuccess)) throw unexpectedAnswer(kExpectSuccess, a);
  if (failure) throw *failure;
  return result;
}

int Solver::forceStop() {
  wake(cmdWake_[1]);
  int status = process_->terminate();
  std::lock_guard lock(io_);
  terminateAndClose();
  return status;
}

void Solver::interrupt() {
  interrupted_.store(true);
  wake(cmdWake_[1]);
}

void Solver::sendStartup() {
  std::lock_guard lock(io_);
  std::string text;
  for (const auto& c : startupCommands()) {
    appendSExpr(text, c);
    text += '\n';
  }
  // A failure is reported by finishStartup, so that solvers fail in start order.
  outbox_ += text;
  startupWriteFailed_ = flushOutbox() != Wait::Ready;
}

void Solver::finishStartup() {
  std::lock_guard lock(io_);
  if (interrupted_.load()) failWoken();
  if (startupWriteFailed_) failMissing();
  for (std::size_t i = 0; i < startupCommands().size(); ++i) {
    SExpr a = receive();
    if (!a.isAtom(kExpectSuccess)) throw unexpectedAnswer(kExpectSuccess, a);
  }
}

namespace {

std::unique_ptr<Solver> spawnSolver(const SolverCommandLine& cl, bool debug) {
  int error = 0;
  auto p = spawnProcess(cl.program, cl.args, error);
  if (!p) throw SolverFailure(SolverFailure::Kind::StartFailure, startFailureText(cl.program, error));
  return std::make_unique<Solver>(std::move(*p), debug);
}

}  // namespace

std::unique_ptr<Solver> startSolver(const SolverCommandLine& commandLine, bool debug) {
  auto s = spawnSolver(commandLine, debug);
  for (const auto& c : startupCommands()) s->ackCommand(c);
  return s;
}

std::vector<std::unique_ptr<Solver>> startSolvers(const SolverCommandLine& commandLine, std::size_t k, bool debug) {
  std::vector<std::unique_ptr<Solver>> solvers;
  solvers.reserve(k);
  if (debug || k <= 1) {
    for (std::size_t i = 0; i < k; ++i) solvers.push_back(startSolver(commandLine, debug));
    return solvers;
  }
  // A failed spawn is reported only after the solvers before it have been
  // acknowledged, as a start one after another would have done.
  std::optional<SolverFailure> spawnFailure;
  for (std::size_t i = 0; i < k; ++i) {
    try {
      solvers.push_back(spawnSolver(commandLine, debug));
    } catch (const SolverFailure& f) {
      spawnFailure = f;
      break;
    }
  }
  for (auto& s : solvers) s->sendStartup();
  for (auto& s : solvers) s->finishStartup();
  if (spawnFailure) throw *spawnFailure;
  return solvers;
}

std::unique_ptr<Solver> chooseSolver(int64_t timeoutSeconds, bool debug, ExtSolver kind) {
  return startSolver(solverCommandLine(kind, timeoutSeconds), debug);
}

std::vector<std::unique_ptr<Solver>> startSolvers(ExtSolver kind, std::size_t k, bool debug, int64_t timeoutSeconds) {
  return startSolvers(solverCommandLine(kind, timeoutSeconds), k, debug);
}

void CancelToken::cancel() {
  flag_.store(true);
  std::lock_guard lock(m_);
  for (Solver* s : solvers_) s->interrupt();
}

void CancelToken::throwIfCancelled() const {
  if (cancelled()) throw Cancelled();
}

void CancelToken::attach(Solver& solver) {
  std::lock_guard lock(m_);
  solvers_.push_back(&solver);
  if (flag_.load()) solver.interrupt();
}

}  // namespace varnu
