#include "analysis/confluence/checking_confluence.hpp"

#include <mutex>
#include <string>

namespace varnu {

void severeAnalysisError(const Error& error) {
  fatal("A severe error occured in the confluence analysis " + error.message);
}

namespace {
// The result of an outcome that is not a SevError; a SevError ends the program.
const CRResult* resultOf(const MethodOutcome& outcome) {
  if (const auto* error = std::get_if<Error>(&outcome)) {
    if (error->kind == Error::SevError) severeAnalysisError(*error);
    return nullptr;
  }
  return &std::get<CRResult>(outcome);
}
}  // namespace

bool analyzedCR(const MethodOutcome& outcome) {
  const CRResult* r = resultOf(outcome);
  return r && (r->kind == CRResult::Confluent || r->kind == CRResult::NonConfluent);
}

bool isCR(const MethodOutcome& outcome) {
  const CRResult* r = resultOf(outcome);
  return r && r->kind == CRResult::Confluent;
}

CRResult handleResult(bool debug, const MethodOutcome& outcome) {
  if (const auto* error = std::get_if<Error>(&outcome)) {
    if (!debug) return CRResult::maybeConfluent();
    if (error->kind == Error::MayError) fatal("A non-severe error occured in the confluence analysis " + error->message);
    severeAnalysisError(*error);
  }
  return std::get<CRResult>(outcome);
}

Solver* keepSolverUntilExit(std::unique_ptr<Solver> solver) {
  // Never destroyed: the solvers end with the program, as they would if
  // nobody held them.
  static auto* kept = new std::vector<std::unique_ptr<Solver>>();
  static std::mutex m;
  std::lock_guard lock(m);
  kept->push_back(std::move(solver));
  return kept->back().get();
}

}  // namespace varnu
