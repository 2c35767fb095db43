#pragma once
// Shared by the tests of the confluence criteria: systems read from ARI text
// or fixture files as the driver reads them, the criteria by name, a method
// run on the scripted stand-in solver (with its command log) or on z3.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "analysis/confluence/checking_confluence.hpp"
#include "analysis/confluence/non_confluence.hpp"
#include "data/parser/ari.hpp"
#include "data/sexpr.hpp"
#include "rewriting/solver_test_support.hpp"
#include "type/infer.hpp"
#include "type/type_check.hpp"

namespace varnu::criteria_test {

using testing_support::readLines;
using testing_support::TempDir;
using Sys = LCTRS<FId, VId>;

inline std::string analysisFixture(const std::string& name) {
  return std::string(VARNU_SOURCE_DIR) + "/tests/unit/analysis/fixtures/" + name;
}

// A system read, sorted and type-checked as the driver does it, with the
// reader's counter. The theory files are found from the working directory,
// so run from the source tree (ctest does).
struct ReadSystem {
  std::optional<SortedLCTRS> sorted;
  int64_t counter = 0;
  const Sys& system() const { return sorted->system(); }
};

inline ReadSystem readAriPath(const std::string& path) {
  ari::Input in = ari::readAriFile(path);
  ReadSystem r;
  r.counter = in.counter;
  r.sorted.emplace(deriveTypes(ari::inputToLctrs(std::move(in))));
  EXPECT_TRUE(typeCheck([](const std::string& s) { return s; }, [](const NVar& v) { return toSExpr(v); }, *r.sorted))
      << path;
  return r;
}

inline ReadSystem readAri(const std::string& text) {
  TempDir dir;
  testing_support::writeFile(dir.file("system.ari"), text);
  return readAriPath(dir.file("system.ari"));
}

using Criterion = std::function<CRResult(Analysis&, const Sys&)>;

struct NamedCriterion {
  const char* name;
  Criterion check;
  CRMethod method;  // reported with Confluent
};

// The six methods' criteria, in method order.
inline const std::vector<NamedCriterion>& allCriteria() {
  static const std::vector<NamedCriterion> all{
      {"orthogonality", [](Analysis& a, const Sys& s) { return isOrthogonal(a, s); }, CRMethod::Orthogonality},
      {"weak orthogonality", [](Analysis& a, const Sys& s) { return isWeaklyOrthogonal(a, s); },
       CRMethod::WeakOrthogonality},
      {"strong closedness", [](Analysis& a, const Sys& s) { return isStronglyClosed(a, s); },
       CRMethod::StronglyClosedness},
      {"parallel closedness", [](Analysis& a, const Sys& s) { return isParallelClosed(a, s); },
       CRMethod::ParallelClosedness},
      {"almost parallel closedness", [](Analysis& a, const Sys& s) { return isAlmostParallelClosed(a, s); },
       CRMethod::AlmostParallelClosedness},
      {"almost parallel closedness (H)", [](Analysis& a, const Sys& s) { return isAlmostParallelClosedH(a, s); },
       CRMethod::AlmostParallelClosedness},
  };
  return all;
}

inline const NamedCriterion& criterion(const std::string& name) {
  for (const auto& c : allCriteria())
    if (name == c.name) return c;
  throw std::invalid_argument("no criterion " + name);
}

inline Criterion nonConfluence() {
  return [](Analysis& a, const Sys& s) { return checkNonConfluent(a, s); };
}

// One method as the orchestration runs it: set-logic, values moved into the
// guard, then the criterion, from the reader's counter.
inline MethodOutcome runOn(Solver& solver, const ReadSystem& in, const Criterion& check, bool debug = false) {
  return runMethod(solver, in.system().logic, debug, in.counter, asMethod(in.system(), check));
}

// The scripted stand-in solver with its command log (see scripted-solver.sh).
class StandIn : public testing_support::SolverInDir {
 public:
  explicit StandIn(const std::string& replies = "") { start(testing_support::scripted(dir_, replies)); }
  Solver& get() const { return *solver_; }
};

// The stand-in that answers only the checks, from a list ("sat" once it is
// used up), and acknowledges every other command.
class CheckAnswers : public testing_support::SolverInDir {
 public:
  explicit CheckAnswers(const std::string& answers) { start(testing_support::checkAnswering(dir_, answers)); }
  Solver& get() const { return *solver_; }
};

inline bool haveZ3() { return testing_support::onPath("z3"); }

// z3 behind a filter that answers "unknown" to every query holding all the
// given texts (see z3-unknown-when.sh); the queries so answered are kept.
class Z3UnknownWhen : public testing_support::SolverInDir {
 public:
  explicit Z3UnknownWhen(const std::vector<std::string>& patterns) {
    std::vector<std::string> args{analysisFixture("z3-unknown-when.sh"), dir_.file("unknown")};
    args.insert(args.end(), patterns.begin(), patterns.end());
    start(SolverCommandLine{"bash", args});
  }
  Solver& get() const { return *solver_; }
  std::vector<std::string> answeredUnknown() const { return readLines(dir_.file("unknown")); }
};

inline std::unique_ptr<Solver> z3() { return chooseSolver(10, false, ExtSolver::Z3); }

inline CRResult resultOf(const MethodOutcome& o) {
  if (const auto* e = std::get_if<Error>(&o)) {
    ADD_FAILURE() << "error: " << e->message;
    return CRResult::maybeConfluent();
  }
  return std::get<CRResult>(o);
}

inline std::string describe(const MethodOutcome& o) {
  if (const auto* e = std::get_if<Error>(&o))
    return std::string(e->kind == Error::MayError ? "MayError " : "SevError ") + e->message;
  return show(std::get<CRResult>(o));
}

inline const char* kUndecided = "Could not deduce satisfiability/validity of guard.";

}  // namespace varnu::criteria_test
