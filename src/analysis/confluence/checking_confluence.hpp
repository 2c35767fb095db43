#pragma once
// Entry of the confluence analysis: forms the method list from the method
// choice, pairs the i-th method with the i-th solver the caller started, runs
// every method in its own analysis environment -- concurrently, one task per
// method, or one after another -- and picks the result.
//
// Every method starts from the same counter value, so the fresh variables of
// all methods carry the same numbers. The runners never stop the solvers they
// are given; the caller owns them.
//
// Lifetimes: the methods refer to the system, and the tasks to the solvers.
// On a normal return every task has ended. When a task's exception passes out
// of a concurrent runner, the other tasks are still running and keep using
// both: the caller must end the program (fatal) rather than unwind past them.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <utility>
#include <variant>
#include <vector>

#include "analysis/confluence/confluence.hpp"
// The criteria, in method order.
#include "analysis/confluence/orthogonality.hpp"
#include "analysis/confluence/strongly_closedness.hpp"
#include "analysis/confluence/parallel_closedness.hpp"
#include "data/lctrs/lctrs.hpp"
#include "data/lctrs/logic.hpp"
#include "data/lctrs/move_values.hpp"
#include "rewriting/environment.hpp"
#include "rewriting/solver.hpp"
#include "utils/fatal.hpp"
#include "utils/search.hpp"
#include "utils/tasks.hpp"

namespace varnu {

// A method: one analysis computation, bound to its system, yielding a result.
using Method = AnalysisM<CRResult>;

// What running a method yields: the computation's Error, or its result.
using MethodOutcome = std::variant<Error, CRResult>;

// Ends the program for a severe error of a method.
[[noreturn]] void severeAnalysisError(const Error& error);

// True for a decisive outcome (Confluent, NonConfluent); fatal for a SevError.
bool analyzedCR(const MethodOutcome& outcome);
// True for Confluent only; fatal for a SevError.
bool isCR(const MethodOutcome& outcome);
// The result of an outcome. An Error gives MaybeConfluent, except with debug,
// where either kind ends the program with its message.
CRResult handleResult(bool debug, const MethodOutcome& outcome);

// Keeps a solver running until the program ends: the runners that start their
// own solvers do not stop them.
Solver* keepSolverUntilExit(std::unique_ptr<Solver> solver);

// A method from a criterion `CRResult(Analysis&, const system&)`:
// moveValuesToGuard, then the criterion on the system it returned, in one
// computation, so the criterion sees the counter where the first step left it.
// The method refers to `sys`, which must outlive its runs.
template <class FN, class VN, class Criterion>
Method asMethod(const LCTRS<FIdT<FN>, VIdT<VN>>& sys, Criterion criterion) {
  return [&sys, criterion](Analysis& a) {
    LCTRS<FIdT<FN>, VIdT<VN>> moved = moveValuesToGuard(a, sys);
    return criterion(a, moved);
  };
}

namespace detail {

template <class FN, class VN>
Method orthogonalityMethod(const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  return asMethod(sys, [](Analysis& a, const auto& s) { return isOrthogonal(a, s); });
}
template <class FN, class VN>
Method weakOrthogonalityMethod(const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  return asMethod(sys, [](Analysis& a, const auto& s) { return isWeaklyOrthogonal(a, s); });
}
template <class FN, class VN>
Method strongClosednessMethod(const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  return asMethod(sys, [](Analysis& a, const auto& s) { return isStronglyClosed(a, s); });
}
template <class FN, class VN>
Method parallelClosednessMethod(const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  return asMethod(sys, [](Analysis& a, const auto& s) { return isParallelClosed(a, s); });
}
template <class FN, class VN>
Method almostParallelClosednessMethod(const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  return asMethod(sys, [](Analysis& a, const auto& s) { return isAlmostParallelClosed(a, s); });
}
template <class FN, class VN>
Method almostParallelClosednessHMethod(const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  return asMethod(sys, [](Analysis& a, const auto& s) { return isAlmostParallelClosedH(a, s); });
}

}  // namespace detail

// The six methods, in the order in which they are started, examined and run.
template <class FN, class VN>
std::vector<Method> crMethods(const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  return {detail::orthogonalityMethod(sys),          detail::weakOrthogonalityMethod(sys),
          detail::strongClosednessMethod(sys),       detail::parallelClosednessMethod(sys),
          detail::almostParallelClosednessMethod(sys), detail::almostParallelClosednessHMethod(sys)};
}

template <class FN, class VN>
std::vector<Method> allMethods(const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  return crMethods(sys);
}

// The methods of the number given with -m: 1 to 4 one criterion each, 5 both
// variants of almost parallel closedness. Any other number ends the program.
template <class FN, class VN>
std::vector<Method> chooseMethod(const LCTRS<FIdT<FN>, VIdT<VN>>& sys, int64_t n) {
  switch (n) {
    case 1: return {detail::orthogonalityMethod(sys)};
    case 2: return {detail::weakOrthogonalityMethod(sys)};
    case 3: return {detail::strongClosednessMethod(sys)};
    case 4: return {detail::parallelClosednessMethod(sys)};
    case 5: return {detail::almostParallelClosednessMethod(sys), detail::almostParallelClosednessHMethod(sys)};
    default: fatal("chooseMethod: Wrong method specified with \"-m\" flag, please try \"-h\".");
  }
}

template <class FN, class VN>
std::vector<Method> methodsOf(const LCTRS<FIdT<FN>, VIdT<VN>>& sys, std::optional<int64_t> choice) {
  return choice ? chooseMethod(sys, *choice) : crMethods(sys);
}

// Runs one method on one solver: (set-logic ...) first, then the method from
// `counter` in a fresh environment. With a token, cancelling the token stops
// the run, also while it waits for the solver.
inline MethodOutcome runMethod(Solver& solver, std::optional<Logic> logic, bool debug, int64_t counter,
                               const Method& method, CancelToken* token = nullptr) {
  return eval(solver, logic, debug, counter, method, token);
}

// The concurrent runner: pairs methods with solvers (methods counted first),
// starts one task per pair in order, and waits with `pred` for the first
// acceptable outcome in method order (default MaybeConfluent); the tasks still
// running then are cancelled one after another in method order. A task's
// exception passes out unchanged when that task is examined.
template <class Pred>
CRResult runMethodsConcurrently(std::vector<Solver*> solvers, std::vector<Method> methods, int64_t counter,
                                bool debug, std::optional<Logic> logic, Pred pred) {
  auto pairs = lenSensitiveZip(std::move(methods), std::move(solvers));
  std::vector<std::function<MethodOutcome(std::stop_token)>> actions;
  actions.reserve(pairs.size());
  for (auto& [method, solver] : pairs) {
    actions.push_back([method = std::move(method), solver, logic, debug, counter](std::stop_token stop) {
      // A stop interrupts the solver, waking a task blocked on its answer;
      // computations between solver commands poll the token.
      CancelToken token;
      std::stop_callback onStop(stop, [&token] { token.cancel(); });
      return runMethod(*solver, logic, debug, counter, method, &token);
    });
  }
  auto tasks = asyncs(std::move(actions));
  MethodOutcome outcome = waitF(pred, MethodOutcome(CRResult::maybeConfluent()),
                                std::set<Task<MethodOutcome>>(tasks.begin(), tasks.end()));
  return handleResult(debug, outcome);
}

// The sequential runner: the pairs one after another in the calling thread
// until an outcome passes `pred`; the methods after it send no command at all.
template <class Pred>
CRResult runMethodsInSequence(std::vector<Solver*> solvers, std::vector<Method> methods, int64_t counter, bool debug,
                              std::optional<Logic> logic, Pred pred) {
  auto pairs = lenSensitiveZip(std::move(methods), std::move(solvers));
  std::vector<std::function<MethodOutcome()>> actions;
  actions.reserve(pairs.size());
  for (const auto& p : pairs) {
    actions.push_back([&p, logic, debug, counter] { return runMethod(*p.second, logic, debug, counter, p.first); });
  }
  std::optional<MethodOutcome> found = findMs(pred, actions);
  return found ? handleResult(debug, *found) : CRResult::maybeConfluent();
}

// Starts one solver per method, all before the first task, and runs the
// methods concurrently with `pred`. The solvers are left running.
template <class Pred>
CRResult runWithOwnSolvers(ExtSolver kind, int64_t timeoutSeconds, std::vector<Method> methods, int64_t counter,
                           bool debug, std::optional<Logic> logic, Pred pred) {
  std::vector<Solver*> solvers;
  solvers.reserve(methods.size());
  for (std::size_t i = 0; i < methods.size(); ++i) {
    solvers.push_back(keepSolverUntilExit(chooseSolver(timeoutSeconds, debug, kind)));
  }
  return runMethodsConcurrently(std::move(solvers), std::move(methods), counter, debug, logic, pred);
}

// The default runner of the analysis mode.
template <class FN, class VN>
CRResult analyzeConfluence(const std::vector<Solver*>& solvers, std::optional<int64_t> choice, int64_t counter,
                           bool debug, const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  return runMethodsConcurrently(solvers, methodsOf(sys, choice), counter, debug, sys.logic, analyzedCR);
}

// The runner of the sequential mode: stops at the first Confluent result.
template <class FN, class VN>
CRResult analyzeConfluenceSeq(const std::vector<Solver*>& solvers, std::optional<int64_t> choice, int64_t counter,
                              bool debug, const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  return runMethodsInSequence(solvers, methodsOf(sys, choice), counter, debug, sys.logic, isCR);
}

// All six methods concurrently on solvers of its own, stopping at the first
// Confluent result.
template <class FN, class VN>
CRResult isConfluent(ExtSolver kind, int64_t timeoutSeconds, int64_t counter, bool debug,
                     const LCTRS<FIdT<FN>, VIdT<VN>>& sys) {
  return runWithOwnSolvers(kind, timeoutSeconds, crMethods(sys), counter, debug, sys.logic, isCR);
}

}  // namespace varnu
