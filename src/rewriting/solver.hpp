#pragma once
// SMT solver processes and the dialogue with them: starting a solver of each
// kind, sending commands and judging the answers, solver scopes, the debug
// log, draining the solver's error stream, cancellation and the forced stop.
//
// Failures of the dialogue are not analysis errors: they are thrown as
// SolverFailure and end the run through the fatal-error path, with what() as
// the message. A cancelled command throws Cancelled instead, which the task
// runner discards.
//
// Do not hold outputMutex() while stopping a solver: its error-stream thread
// may be waiting for that lock to write a debug line.
#include <sys/types.h>

#include <atomic>
#include <deque>
#include <map>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "rewriting/process.hpp"
#include "rewriting/sexpr.hpp"

namespace varnu {

enum class ExtSolver : unsigned char { Z3, CVC5, Yices };

// The answer to a satisfiability check.
enum class Result : unsigned char { Sat, Unsat, Unknown };

class SolverFailure : public std::exception {
 public:
  enum class Kind : unsigned char {
    UserError,        // an answer other than the one required
    MissingResponse,  // the answers ended, or a pipe failed
    StartFailure,     // the program could not be started
  };
  SolverFailure(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  Kind kind() const noexcept { return kind_; }
  // The complete fatal message, e.g. "Missing response from solver".
  const std::string& message() const noexcept { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  Kind kind_;
  std::string message_;
};

// Thrown when the task that uses a solver has been cancelled.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

inline constexpr std::string_view kMissingResponse = "Missing response from solver";

struct SolverCommandLine {
  std::string program;
  std::vector<std::string> args;
};

// "z3" -smt2 -in; "cvc5" --incremental; "yices-smt2" --incremental
// --timeout=<t + 1>. The time limit t (seconds) is used only for Yices.
SolverCommandLine solverCommandLine(ExtSolver kind, int64_t timeoutSeconds);

class Solver {
 public:
  // Takes over a started process and starts the thread that drains its
  // error stream. Use startSolver / chooseSolver rather than this directly.
  Solver(SpawnedProcess process, bool debug);
  Solver(const Solver&) = delete;
  Solver& operator=(const Solver&) = delete;
  // Force-stops the solver.
  ~Solver();

  // Sends one command and returns the next answer. With debug, logs
  // "[send->] " + command before writing and "[<-recv] " + answer after.
  // Throws SolverFailure (MissingResponse) when writing or reading fails or
  // the answers have ended; the process is then terminated and its pipes
  // closed, and every later command fails the same way.
  SExpr command(const SExpr& c);

  // command(c), requiring the answer to be the atom "success".
  void ackCommand(const SExpr& c);

  // (check-sat): "sat", "unsat" or "unknown"; any other answer fails.
  Result check();

  // (push 1), body(), (pop 1). The pop is sent also when the body fails;
  // the body's failure then goes on unless the pop fails too, whose failure
  // takes its place. A cancellation goes on at once: the solver is gone.
  template <class F>
  auto inNewScope(F&& body) -> std::invoke_result_t<F>;

  // One scoped query: (push 1), every command of `body` acknowledged in
  // order, (check-sat), (pop 1) -- the same outcome and failures as
  // inNewScope over ackCommand and check. Without debug the commands are
  // written in one go and the answers read afterwards, in order.
  Result checkInNewScope(const std::vector<SExpr>& body);

  // The same query with its body given as text: the commands one a line,
  // each ended by a line feed, exactly as appendSExpr writes them.
  Result checkInNewScopeText(std::string_view bodyLines);

  // A query written now and answered later, so that the solver works on it
  // while the caller prepares the next one; it returns a ticket, numbered in
  // sending order. Writing it never waits for the solver to take it in: text
  // the pipe does not take yet goes in as answers are waited for.
  // resultOf(ticket) reads the answers up to that query's, keeping those of
  // earlier tickets for their turn, with the failures checkInNewScope
  // reports; a failure of an earlier query read on the way is reported when
  // that query is claimed. Only without debug: the log must show each answer
  // right after its command.
  uint64_t sendQuery(std::string_view bodyLines);
  // Whether callers may write queries ahead: off until the owner allows it,
  // and never with debug.
  void allowWriteAhead(bool allow) noexcept { writeAhead_ = allow; }
  bool writesAhead() const noexcept { return writeAhead_ && !debug_; }
  Result resultOf(uint64_t ticket);
  // For a computation that has ended: the answers of the queries it wrote
  // ahead are never waited for or judged. If any is still outstanding, the
  // process is asked to end and every later command fails; otherwise the
  // solver stays usable.
  void abandonPendingQueries();
  // Bytes of written-ahead text the solver has not taken in yet.
  std::size_t backlog();

  // Ends the process: SIGTERM unless this handle has already ended it, wait,
  // close the three pipes. Safe to call twice and from another thread than
  // the one using the solver: a command blocked on this solver then fails
  // promptly with a missing response. Returns the exit status.
  int forceStop();

  // Asks the process to end without waiting for it, from any thread; a
  // forceStop after it then only reaps. Stopping several solvers this way
  // first lets them end at once.
  void requestStop() { process_->requestTerminate(); }

  // Cancels the use of this solver, from any thread: a command blocked on it
  // returns at once, and it and every later command terminate the process and
  // throw Cancelled.
  void interrupt();
  bool interrupted() const noexcept { return interrupted_.load(); }

  bool debug() const noexcept { return debug_; }
  pid_t pid() const noexcept { return process_->pid(); }

  // Start-up in two halves, so that several solvers can be started at once:
  // write both set-option commands, then read and check their answers.
  void sendStartup();
  void finishStartup();

 private:
  enum class Wait : unsigned char { Ready, Ended, Woken };

  void checkUsable();
  [[noreturn]] void failMissing();
  [[noreturn]] void failWoken();
  bool writeSome();
  void readSome();
  void dropOutbox();
  Wait flushOutbox();
  void send(const std::string& text);
  Wait fillBuffer();
  SExpr receive();
  void terminateAndClose();
  void closeWithoutReaping();
  void stopDrain();
  void drainStderr();
  SExpr commandText(std::string_view text);
  void sendQueryLocked(std::string_view bodyLines, std::size_t commands);
  Result receiveQueryLocked();
  Result resultOfLocked(uint64_t ticket);

  std::shared_ptr<ChildProcess> process_;
  const bool debug_;
  int stdinFd_, stdoutFd_, stderrFd_;
  int cmdWake_[2] = {-1, -1};    // readable once the solver is interrupted or stopped
  int drainWake_[2] = {-1, -1};  // readable once the error stream is to be given up

  std::atomic<bool> interrupted_{false};
  bool writeAhead_ = false;

  // Held by the thread that talks to the solver; guards everything below.
  std::mutex io_;
  std::string buffer_;         // answer text received; taken up to taken_
  std::size_t taken_ = 0;
  bool outputEnded_ = false;   // the solver's standard output reached its end
  bool answersEnded_ = false;  // the answer stream has ended for good
  bool startupWriteFailed_ = false;
  bool closed_ = false;  // process ended, pipes closed, drain thread gone
  std::string outbox_;          // text to write, from outboxTaken_ on
  std::size_t outboxTaken_ = 0;
  std::deque<std::size_t> pending_;  // body sizes of queries sent, not yet answered
  uint64_t nextTicket_ = 0;          // the ticket of the next query sent ahead
  uint64_t firstUnread_ = 0;         // the ticket of pending_.front()
  struct Answered {
    Result result = Result::Unknown;
    std::exception_ptr failure;  // the query's failure, reported when it is claimed
  };
  std::map<uint64_t, Answered> answered_;  // read, not yet claimed
  std::thread drain_;
};

// Starts one solver: the process, its error-stream thread and the two
// acknowledged set-option commands. Throws SolverFailure.
std::unique_ptr<Solver> startSolver(const SolverCommandLine& commandLine, bool debug);

// Starts k solvers, returned in start order. Without debug all processes are
// spawned first and then acknowledged in start order, so k starts cost about
// one; with debug they start one after another, keeping the log in order.
std::vector<std::unique_ptr<Solver>> startSolvers(const SolverCommandLine& commandLine, std::size_t k, bool debug);

std::unique_ptr<Solver> chooseSolver(int64_t timeoutSeconds, bool debug, ExtSolver kind);
std::vector<std::unique_ptr<Solver>> startSolvers(ExtSolver kind, std::size_t k, bool debug, int64_t timeoutSeconds);

// A cooperative cancellation flag for one task. cancel() sets it and
// interrupts every attached solver, so a task blocked on its solver wakes.
class CancelToken {
 public:
  void cancel();
  bool cancelled() const noexcept { return flag_.load(); }
  // Throws Cancelled once the token is cancelled.
  void throwIfCancelled() const;
  // The solver must outlive the token's last cancel(). Attaching to a
  // cancelled token interrupts the solver at once.
  void attach(Solver& solver);

 private:
  std::atomic<bool> flag_{false};
  std::mutex m_;
  std::vector<Solver*> solvers_;
};

template <class F>
auto Solver::inNewScope(F&& body) -> std::invoke_result_t<F> {
  using R = std::invoke_result_t<F>;
  if constexpr (std::is_void_v<R>) {
    inNewScope([&] {
      body();
      return true;
    });
  } else {
    ackCommand(atoms({"push", "1"}));
    std::optional<R> result;
    try {
      result.emplace(body());
    } catch (const Cancelled&) {
      throw;  // the solver is being stopped; nothing more may be sent
    } catch (...) {
      ackCommand(atoms({"pop", "1"}));
      throw;
    }
    ackCommand(atoms({"pop", "1"}));
    return std::move(*result);
  }
}

}  // namespace varnu
