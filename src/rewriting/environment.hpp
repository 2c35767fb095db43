#pragma once
// The analysis environment: analysis computations read a fixed Reference
// (the input's logic, the debug switch and their one solver), carry the
// fresh-variable counter from step to step, and end with a value or an Error.
//
// A computation is a callable T(Analysis&); steps are ordinary calls on the
// same Analysis, and a step fails by throwing (mError, sError, throwError).
// Only run() and eval() turn that failure into an Error result, keeping the
// counter as it stood when the failure was raised; queries the computation
// wrote ahead are then abandoned, unanswered. Solver failures, Cancelled and
// fatal errors pass through untouched.
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "data/lctrs/logic.hpp"
#include "rewriting/solver.hpp"

namespace varnu {

struct Error {
  enum Kind : unsigned char { MayError, SevError };
  Kind kind;
  std::string message;
};

// The exception that carries an Error out of the failing step.
class AnalysisError : public std::exception {
 public:
  explicit AnalysisError(Error e) : error_(std::move(e)) {}
  const Error& error() const noexcept { return error_; }
  const char* what() const noexcept override { return error_.message.c_str(); }

 private:
  Error error_;
};

// Fail the running computation: undecided (MayError), severe (SevError), or
// with a given Error.
[[noreturn]] void mError(std::string message);
[[noreturn]] void sError(std::string message);
[[noreturn]] void throwError(Error error);
[[noreturn]] inline void mayError(std::string message) { mError(std::move(message)); }
[[noreturn]] inline void sevError(std::string message) { sError(std::move(message)); }

struct Reference {
  std::optional<Logic> inputLogic;
  bool debug = false;
  Solver* solver = nullptr;
};

inline Reference monadReference(std::optional<Logic> inputLogic, bool debug, Solver* solver) {
  return Reference{inputLogic, debug, solver};
}

// The state of one running computation.
class Analysis {
 public:
  Analysis(Reference reference, int64_t counter, const CancelToken* token = nullptr)
      : ref_(reference), counter_(counter), token_(token) {}

  const Reference& reference() const noexcept { return ref_; }
  // The solver of the Reference; fatal when the computation was run without one.
  Solver& getSolver() const;
  std::optional<Logic> getReaderLogic() const noexcept { return ref_.inputLogic; }
  bool debug() const noexcept { return ref_.debug; }

  // The next fresh number; the counter moves on by one. Fatal instead of
  // wrapping around at the largest 64-bit value.
  int64_t freshI();
  // The first of n consecutive fresh numbers; the counter moves on by n.
  int64_t freshBlock(int64_t n);
  int64_t counter() const noexcept { return counter_; }

  // Throws Cancelled once the task's token or its solver has been cancelled;
  // long computations that do not talk to the solver call it now and then.
  void checkCancelled() const;

  // Accounts for memory that a search keeps. Past the task's budget, or once
  // the whole process is resident beyond its guard (half of what the machine
  // or its control group gives it), the computation fails with a MayError:
  // the method is then undecided instead of exhausting memory.
  // Every few calls it also checks for cancellation, so enumerations that
  // never wait on the solver still stop promptly.
  void charge(std::size_t bytes);
  // Memory needed only for a moment (a constraint flattened to be sent):
  // it must fit beside what is kept, but is not kept itself.
  void chargeTransient(std::size_t bytes);
  std::size_t charged() const noexcept { return charged_; }
  // Searches give their memory back when they end (see ChargeScope).
  void release(std::size_t upTo) noexcept { charged_ = upTo < charged_ ? upTo : charged_; }
  void setBudget(std::size_t bytes) noexcept { budget_ = bytes; }

 private:
  Reference ref_;
  int64_t counter_;
  const CancelToken* token_;
  std::size_t charged_ = 0;
  std::size_t budget_ = kDefaultBudget;
  uint32_t ticks_ = 0;

 public:
  static constexpr std::size_t kDefaultBudget = std::size_t{320} << 20;
};

inline constexpr const char* kBudgetExceeded = "The rewrite search exceeds its memory budget.";

// What a search charged is given back when the scope ends, as its structures
// are released with it.
class ChargeScope {
 public:
  explicit ChargeScope(Analysis& a) : a_(a), mark_(a.charged()) {}
  ~ChargeScope() { a_.release(mark_); }
  ChargeScope(const ChargeScope&) = delete;
  ChargeScope& operator=(const ChargeScope&) = delete;

 private:
  Analysis& a_;
  std::size_t mark_;
};

template <class T>
using AnalysisM = std::function<T(Analysis&)>;

// The value type of a computation; a computation returning nothing yields
// std::monostate.
template <class M>
using AnalysisValue = std::conditional_t<std::is_void_v<std::invoke_result_t<M&, Analysis&>>, std::monostate,
                                         std::invoke_result_t<M&, Analysis&>>;

template <class T>
struct RunResult {
  std::variant<Error, T> outcome;
  int64_t counter;  // as the last step left it, also after a failure
};

template <class M>
RunResult<AnalysisValue<M>> run(M&& m, const Reference& reference, int64_t counter,
                                const CancelToken* token = nullptr) {
  using T = AnalysisValue<M>;
  Analysis a(reference, counter, token);
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<M&, Analysis&>>) {
      m(a);
      return RunResult<T>{std::variant<Error, T>(std::in_place_index<1>), a.counter()};
    } else {
      return RunResult<T>{std::variant<Error, T>(std::in_place_index<1>, m(a)), a.counter()};
    }
  } catch (const AnalysisError& e) {
    // The computation has ended: what it wrote ahead is never waited for.
    if (reference.solver) reference.solver->abandonPendingQueries();
    return RunResult<T>{std::variant<Error, T>(std::in_place_index<0>, e.error()), a.counter()};
  }
}

// (set-logic L) with the logic's name, or ALL without a logic.
SExpr setLogicCommand(std::optional<Logic> logic);

// Tells the solver the logic (an acknowledged command; any other answer is a
// SolverFailure), then runs m from `counter` and returns its outcome; the
// final counter is dropped. With a token, cancelling it interrupts the solver.
template <class M>
std::variant<Error, AnalysisValue<M>> eval(Solver& solver, std::optional<Logic> logic, bool debug, int64_t counter,
                                           M&& m, CancelToken* token = nullptr) {
  if (token) token->attach(solver);
  solver.ackCommand(setLogicCommand(logic));
  return run(std::forward<M>(m), monadReference(logic, debug, &solver), counter, token).outcome;
}

}  // namespace varnu
