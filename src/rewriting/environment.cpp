/*
 * Implements the failure helpers, which throw AnalysisError with a MayError or SevError kind, and
 * the Analysis methods that reach the solver, hand out fresh numbers and account memory against
 * the budget.
 */
#include "rewriting/environment.hpp"

#include <cstdlib>
#include <limits>

#include "rewriting/memory_guard.hpp"
#include "utils/fatal.hpp"

namespace varnu {

void mError(std::string message) { throw AnalysisError(Error{Error::MayError, std::move(message)}); }

void sError(std::string message) { throw AnalysisError(Error{Error::SevError, std::move(message)}); }

void throwError(Error error) { throw AnalysisError(std::move(error)); }

Solver& Analysis::getSolver() const {
  if (ref_.solver == nullptr) fatal("The analysis needs an SMT solver, but none was started.");
  return *ref_.solver;
}

int64_t Analysis::freshBlock(int64_t n) {
  // Rejects a negative n and any block that would run past the largest 64-bit value: with the
  // counter at max - 2, a block of 2 is granted and a block of 3 is fatal.
  if (n < 0 || counter_ > std::numeric_limits<int64_t>::max() - n) fatal("The supply of fresh variables is exhausted.");
  int64_t first = counter_;
  counter_ += n;
  return first;
}

int64_t Analysis::freshI() {
  if (counter_ == std::numeric_limits<int64_t>::max()) fatal("The supply of fresh variables is exhausted.");
  return counter_++;
}

void Analysis::checkCancelled() const {
  if ((token_ && token_->cancelled()) || (ref_.solver && ref_.solver->interrupted())) throw Cancelled();
}

void Analysis::charge(std::size_t bytes) {
  charged_ += bytes;
  // The cancellation check runs every 256th call and the resident-size check every 4096th.
  if ((++ticks_ & 255) == 0) {
    checkCancelled();
    if ((ticks_ & 4095) == 0 && residentBytes() > processMemoryGuard()) mError(kBudgetExceeded);
  }
  if (charged_ > budget_) mError(kBudgetExceeded);
}

void Analysis::chargeTransient(std::size_t bytes) {
  // Testing bytes > budget_ first keeps budget_ - bytes from wrapping, and charged_ is left
  // unchanged.
  if (bytes > budget_ || charged_ > budget_ - bytes) mError(kBudgetExceeded);
}

SExpr setLogicCommand(std::optional<Logic> logic) {
  return SExpr::List({SExpr::Atom("set-logic"), SExpr::Atom(logic ? std::string(logicName(*logic)) : "ALL")});
}

}  // namespace varnu
