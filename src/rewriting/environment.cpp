#include "rewriting/environment.hpp"

#include <malloc.h>

#include <limits>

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

namespace {
// All tasks together: beyond this the process is close to what a machine of
// our size should give one analysis.
constexpr std::size_t kProcessBudget = std::size_t{900} << 20;
}  // namespace

void Analysis::charge(std::size_t bytes) {
  charged_ += bytes;
  if ((++ticks_ & 255) == 0) {
    checkCancelled();
    if ((ticks_ & 4095) == 0) {
      struct mallinfo2 mi = mallinfo2();
      if (mi.uordblks + mi.hblkhd > kProcessBudget) mError(kBudgetExceeded);
    }
  }
  if (charged_ > budget_) mError(kBudgetExceeded);
}

SExpr setLogicCommand(std::optional<Logic> logic) {
  return SExpr::List({SExpr::Atom("set-logic"), SExpr::Atom(logic ? std::string(logicName(*logic)) : "ALL")});
}

}  // namespace varnu
