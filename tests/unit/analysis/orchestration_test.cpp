#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/confluence/checking_confluence.hpp"
#include "data/parser/ari.hpp"
#include "data/sexpr.hpp"
#include "rewriting/solver_test_support.hpp"
#include "type/infer.hpp"

namespace varnu {
namespace {

using namespace std::chrono_literals;
using testing_support::processGone;
using testing_support::readLines;
using testing_support::TempDir;

// A scripted stand-in solver with its own command log.
class StandIn : public testing_support::SolverInDir {
 public:
  explicit StandIn(const std::string& replies = "") { start(testing_support::scripted(dir_, replies)); }
  // The pointer stays owned by this StandIn and is valid only while the StandIn lives.
  Solver* get() const { return solver_.get(); }
};

struct StandIns {
  explicit StandIns(std::size_t n, const std::string& replies = "") {
    // Holding each StandIn through a unique_ptr keeps it at a fixed address as the vector grows.
    for (std::size_t i = 0; i < n; ++i) all.push_back(std::make_unique<StandIn>(replies));
  }
  // The StandIns object must outlive any run given these raw handles.
  std::vector<Solver*> handles() const {
    std::vector<Solver*> h;
    for (const auto& s : all) h.push_back(s->get());
    return h;
  }
  std::vector<std::unique_ptr<StandIn>> all;
};

CRResult confluent(CRMethod m, const std::string& proof) { return CRResult::confluent(m, proof); }

// The method ignores its Analysis, so its solver receives only what the runner itself sends (the
// set-logic line in the tests below).
Method yields(CRResult r, std::chrono::milliseconds after = 0ms) {
  return [r, after](Analysis&) {
    std::this_thread::sleep_for(after);
    return r;
  };
}
// The explicit CRResult return type lets a lambda that only throws stand where a Method is
// expected.
Method fails(Error::Kind kind, const std::string& message) {
  return [kind, message](Analysis&) -> CRResult { throwError(Error{kind, message}); };
}
// A stand-in that never answers "set-logic": its task blocks in the first
// command it sends.
constexpr const char* kHangOnLogic = "success\nsuccess\n@hang\n";

// Returns the result of run together with the steady-clock time it took, so that tests can bound a
// run from below and from above.
template <class Run>
auto timed(Run&& run) {
  auto start = std::chrono::steady_clock::now();
  auto r = run();
  return std::make_pair(std::move(r), std::chrono::steady_clock::now() - start);
}

TEST(Orchestration, ConcurrentRunTakesTheFirstDecisiveResultInMethodOrderAndCancelsTheRest) {
  StandIns solvers(4);
  StandIn hanging(kHangOnLogic);
  std::vector<Solver*> handles = solvers.handles();
  handles[0] = hanging.get();
  // The pid is read now so the process can be checked as reaped after forceStop.
  pid_t hangingPid = hanging.get()->pid();
  // The second method decides once the first task is surely blocked on its
  // solver; the third decides later; the fourth is busy and cannot be stopped.
  std::atomic<bool> secondDecided{false}, fourthBusy{false};
  Method decidesOnceTheFirstWaits = [&hanging, &secondDecided, &fourthBusy](Analysis&) {
    // Waits at most 1000 × 2ms, about 2s, until the hanging solver has logged its set-logic and
    // the fourth method has started, then decides anyway.
    for (int i = 0; i < 1000 && (hanging.commands().empty() || !fourthBusy); ++i) std::this_thread::sleep_for(2ms);
    secondDecided = true;
    return confluent(CRMethod::WeakOrthogonality, "w");
  };
  // Decides 20ms after the second method, so its result comes later and must not be the one
  // returned.
  Method decidesLater = [&secondDecided](Analysis&) {
    while (!secondDecided) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    return confluent(CRMethod::StronglyClosedness, "s");
  };
  auto [result, took] = timed([&] {
    // Counter 0, debug off and no logic, which makes the runner send "(set-logic ALL)" as checked
    // below, with analyzedCR as the predicate that accepts a result.
    return runMethodsConcurrently(handles,
                                  {yields(confluent(CRMethod::Orthogonality, "o")), decidesOnceTheFirstWaits,
                                   decidesLater,
                                   [&fourthBusy](Analysis&) {
                                     fourthBusy = true;
                                     std::this_thread::sleep_for(300ms);
                                     return CRResult::maybeConfluent();
                                   }},
                                  0, false, std::nullopt, analyzedCR);
  });
  // The first method would yield orthogonality, but its task never got past set-logic, so the
  // second method's result is the one returned.
  EXPECT_EQ(result, confluent(CRMethod::WeakOrthogonality, "w"));
  // Cancelling woke the first task at once and waited for the fourth to end.
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 5s);
  EXPECT_EQ(hanging.commands(), std::vector<std::string>{"(set-logic ALL)"});
  EXPECT_TRUE(hanging.get()->interrupted());
  // Its process was asked to end; the owner's force-stop reaps it.
  hanging.get()->forceStop();
  EXPECT_TRUE(processGone(hangingPid));
}

TEST(Orchestration, ACancelledComputationStopsBetweenSolverCommandsToo) {
  StandIns solvers(2);
  // The loop has no exit other than checkCancelled, so the run returning in under 2s shows the
  // cancellation was seen.
  Method spins = [](Analysis& a) -> CRResult {
    for (;;) a.checkCancelled();
  };
  auto [result, took] = timed([&] {
    return runMethodsConcurrently(solvers.handles(), {spins, yields(confluent(CRMethod::Orthogonality, "o"), 20ms)},
                                  0, false, std::nullopt, analyzedCR);
  });
  EXPECT_EQ(result, confluent(CRMethod::Orthogonality, "o"));
  EXPECT_LT(took, 2s);
}

// The four cases are: no methods; an error and a maybe; a maybe followed by a NonConfluent after
// 30ms; and a NonConfluent under isCR, which does not accept it, followed by an error.
TEST(Orchestration, UndecidedOutcomesAreDroppedUntilADecisiveOneOrNoneIsLeft) {
  struct Case {
    std::vector<Method> methods;
    bool (*pred)(const MethodOutcome&);
    CRResult expected;
  };
  const CRResult nc = CRResult::nonConfluent(NCRMethod::TwoDifferentNFs, "n");
  const CRResult maybe = CRResult::maybeConfluent();
  std::vector<Case> cases;
  cases.push_back({{}, analyzedCR, maybe});
  cases.push_back({{fails(Error::MayError, "x"), yields(maybe)}, analyzedCR, maybe});
  cases.push_back({{yields(maybe), yields(nc, 30ms)}, analyzedCR, nc});
  cases.push_back({{yields(nc), fails(Error::MayError, "x")}, isCR, maybe});  // NonConfluent is not Confluent
  for (auto& c : cases) {
    StandIns concurrent(c.methods.size()), sequential(c.methods.size());
    // Giving QF_NIA makes each solver's log start with "(set-logic QF_NIA)".
    EXPECT_EQ(runMethodsConcurrently(concurrent.handles(), c.methods, 0, false, Logic::QF_NIA, c.pred), c.expected);
    // In sequence only a Confluent result stops the run, so every method runs.
    EXPECT_EQ(runMethodsInSequence(sequential.handles(), c.methods, 0, false, Logic::QF_NIA, isCR), maybe);
    // No method talks to its solver, so every log holds the set-logic line alone.
    for (const auto& s : sequential.all) EXPECT_EQ(s->commands(), std::vector<std::string>{"(set-logic QF_NIA)"});
  }
}

// Each method draws five fresh numbers; if they shared one counter, a later method would see 17 +
// 5 = 22 rather than 17.
TEST(Orchestration, EveryMethodStartsFromTheSameCounter) {
  std::array<int64_t, 3> seen{};
  std::vector<Method> methods;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    methods.push_back([&seen, i](Analysis& a) {
      seen[i] = a.counter();
      for (int k = 0; k < 5; ++k) a.freshI();
      return CRResult::maybeConfluent();
    });
  }
  // The same solvers are reused for the run in sequence, which starts from 23.
  StandIns solvers(3);
  EXPECT_EQ(runMethodsConcurrently(solvers.handles(), methods, 17, false, std::nullopt, analyzedCR),
            CRResult::maybeConfluent());
  EXPECT_EQ(seen, (std::array<int64_t, 3>{17, 17, 17}));
  seen = {};
  EXPECT_EQ(runMethodsInSequence(solvers.handles(), methods, 23, false, std::nullopt, isCR),
            CRResult::maybeConfluent());
  EXPECT_EQ(seen, (std::array<int64_t, 3>{23, 23, 23}));
}

// NonConfluent, an error and a maybe are not accepted by isCR, so the fourth result ends the run.
TEST(Orchestration, SequentialRunSendsNothingAfterTheFirstConfluentResult) {
  StandIns solvers(5);
  const CRResult found = confluent(CRMethod::ParallelClosedness, "p");
  EXPECT_EQ(runMethodsInSequence(solvers.handles(),
                                 {yields(CRResult::nonConfluent(NCRMethod::TwoDifferentNFs, "n")),
                                  fails(Error::MayError, "x"), yields(CRResult::maybeConfluent()), yields(found),
                                  yields(confluent(CRMethod::Orthogonality, "o"))},
                                 0, false, Logic::QF_LIA, isCR),
            found);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(solvers.all[i]->commands(), std::vector<std::string>{"(set-logic QF_LIA)"});
  // The fifth solver was never spoken to, not even with set-logic.
  EXPECT_TRUE(solvers.all[4]->commands().empty());
}

TEST(Orchestration, ATaskExceptionPassesOutUnchanged) {
  for (bool concurrent : {true, false}) {
    // The two "success" replies are used up first, so "unsupported" answers the runner's
    // set-logic, in the place where kHangOnLogic hangs.
    StandIn refusing("success\nsuccess\nunsupported\n");
    std::vector<Method> methods{yields(confluent(CRMethod::Orthogonality, "o"))};
    try {
      if (concurrent) {
        runMethodsConcurrently({refusing.get()}, methods, 0, false, std::nullopt, analyzedCR);
      } else {
        runMethodsInSequence({refusing.get()}, methods, 0, false, std::nullopt, isCR);
      }
      ADD_FAILURE() << "no exception";
    } catch (const SolverFailure& f) {
      EXPECT_EQ(f.kind(), SolverFailure::Kind::UserError);
      EXPECT_NE(f.message().find("  Result: unsupported"), std::string::npos) << f.message();
    }
  }
}

TEST(Orchestration, SearchingInsideAnAnalysisComputationStopsAtTheFirstError) {
  bool laterRan = false;
  // findMs tries the steps in order with a predicate that never holds, so only the error can end
  // the search.
  auto search = [&](Analysis& a) {
    std::vector<std::function<int64_t()>> steps = {[&a] { return a.freshI(); },
                                                   [&a]() -> int64_t {
                                                     a.freshI();
                                                     mError("undecided");
                                                   },
                                                   [&] {
                                                     laterRan = true;
                                                     return int64_t{0};
                                                   }};
    return findMs([](int64_t) { return false; }, steps);
  };
  // The counter starts at 5, and each of the first two steps draws once: 5 + 2 = 7.
  auto r = run(search, Reference{}, 5);
  ASSERT_TRUE(std::holds_alternative<Error>(r.outcome));
  EXPECT_EQ(std::get<Error>(r.outcome).kind, Error::MayError);
  EXPECT_EQ(std::get<Error>(r.outcome).message, "undecided");
  EXPECT_EQ(r.counter, 7);  // both steps drew a number before the failure
  EXPECT_FALSE(laterRan);
}

TEST(Orchestration, ResultPredicatesAndHandling) {
  const CRResult c = confluent(CRMethod::Orthogonality, "o");
  const CRResult n = CRResult::nonConfluent(NCRMethod::TwoDifferentNFs, "n");
  const CRResult m = CRResult::maybeConfluent();
  const MethodOutcome may = Error{Error::MayError, "x"};
  struct Case {
    MethodOutcome outcome;
    bool analyzed, cr;
  };
  // A Confluent result is both analyzed and CR; a NonConfluent one is analyzed only; a maybe and a
  // MayError are neither.
  for (const auto& k : {Case{c, true, true}, Case{n, true, false}, Case{m, false, false}, Case{may, false, false}}) {
    EXPECT_EQ(analyzedCR(k.outcome), k.analyzed);
    EXPECT_EQ(isCR(k.outcome), k.cr);
  }
  EXPECT_EQ(handleResult(true, c), c);
  EXPECT_EQ(handleResult(false, n), n);
  // With false as the first argument, errors of either kind are reduced to maybeConfluent.
  EXPECT_EQ(handleResult(false, may), m);
  EXPECT_EQ(handleResult(false, MethodOutcome(Error{Error::SevError, "s"})), m);
}

TEST(OrchestrationDeathTest, SevereErrorsAndDebugErrorsEndTheProgram) {
  // The threadsafe style runs each death statement in a fresh process, since these statements
  // start threads and solver processes.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const MethodOutcome sev = Error{Error::SevError, "deep trouble"};
  const MethodOutcome may = Error{Error::MayError, "no idea"};
  // The message must follow the program name and colon and end the output.
  const char* severe = "^varnu[^:]*: A severe error occured in the confluence analysis deep trouble\n$";
  EXPECT_EXIT(analyzedCR(sev), testing::ExitedWithCode(1), severe);
  EXPECT_EXIT(isCR(sev), testing::ExitedWithCode(1), severe);
  EXPECT_EXIT(handleResult(true, sev), testing::ExitedWithCode(1), severe);
  EXPECT_EXIT(handleResult(true, may), testing::ExitedWithCode(1),
              "^varnu[^:]*: A non-severe error occured in the confluence analysis no idea\n$");

  // An examined severe error ends the run while the other task still waits
  // on its solver; in sequence the later method is never reached.
  auto severeWhileTheOtherWaits = [] {
    StandIn first, second(kHangOnLogic);
    runMethodsConcurrently({first.get(), second.get()},
                           {fails(Error::SevError, "deep trouble"), yields(confluent(CRMethod::Orthogonality, "o"))},
                           0, false, std::nullopt, analyzedCR);
  };
  EXPECT_EXIT(severeWhileTheOtherWaits(), testing::ExitedWithCode(1), severe);
  EXPECT_EXIT(
      {
        StandIns solvers(2);
        runMethodsInSequence(solvers.handles(),
                             {fails(Error::SevError, "deep trouble"), yields(confluent(CRMethod::Orthogonality, "o"))},
                             0, false, std::nullopt, isCR);
      },
      testing::ExitedWithCode(1), severe);
}

// A system read and sorted as the driver does it.
struct ReadSystem {
  // This is filled by readSystem, and system() dereferences it, so it is valid only after that.
  std::optional<SortedLCTRS> sorted;
  int64_t counter = 0;
  const LCTRS<FId, VId>& system() const { return sorted->system(); }
};

// Writes the text into dir, reads it back and derives its sorts, with no type check.
ReadSystem readSystem(const TempDir& dir, const std::string& text) {
  testing_support::writeFile(dir.file("system.ari"), text);
  ari::Input in = ari::readAriFile(dir.file("system.ari"));
  ReadSystem r;
  // The counter is taken before the input is moved into the conversion.
  r.counter = in.counter;
  r.sorted.emplace(deriveTypes(ari::inputToLctrs(std::move(in))));
  return r;
}

// The commands of the first solver query: up to and including the first pop.
std::vector<std::string> firstQuery(const std::vector<std::string>& commands) {
  // When there is no pop, every command is returned.
  std::vector<std::string> q;
  for (const auto& c : commands) {
    q.push_back(c);
    if (c == "(pop 1)") break;
  }
  return q;
}

// All six methods send the same first query, which shows they number their fresh variables from
// the same counter.
TEST(Orchestration, TheMethodListsRunOnTheirOwnSolversFromTheSameCounter) {
  // Not confluent (f(0) gives 1 or 2), so no method decides and every one
  // runs to its end; the value in f(0) becomes a fresh variable in each.
  TempDir dir;
  ReadSystem in = readSystem(dir,
                             "(format LCTRS :logic QF_LIA)\n(fun f 1 :sort (Int Int))\n"
                             "(rule (f 0) 1)\n(rule (f x) 2)\n");
  for (bool concurrent : {true, false}) {
    StandIns solvers(6);
    // std::nullopt as the method choice runs all six methods.
    CRResult r = concurrent ? analyzeConfluence(solvers.handles(), std::nullopt, in.counter, false, in.system())
                            : analyzeConfluenceSeq(solvers.handles(), std::nullopt, in.counter, false, in.system());
    EXPECT_EQ(r, CRResult::maybeConfluent());
    auto first = solvers.all[0]->commands();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0], "(set-logic QF_LIA)");
    // The trailing space keeps the match from accepting a longer number that starts with the
    // counter's digits.
    const std::string fresh = "?fresh_" + std::to_string(in.counter) + " ";
    bool mentioned = false;
    for (const auto& c : firstQuery(first)) mentioned = mentioned || c.find(fresh) != std::string::npos;
    EXPECT_TRUE(mentioned) << "the first query does not use " << fresh;
    for (const auto& s : solvers.all) {
      auto cs = s->commands();
      ASSERT_FALSE(cs.empty());
      EXPECT_EQ(cs[0], "(set-logic QF_LIA)");
      EXPECT_EQ(firstQuery(cs), firstQuery(first));
    }
  }

  // With -m 5 the two variants of almost parallel closedness, on two solvers.
  StandIns two(2);
  // A choice of 5 selects the two variants of almost parallel closedness, so two solvers suffice.
  EXPECT_EQ(analyzeConfluence(two.handles(), int64_t{5}, in.counter, false, in.system()), CRResult::maybeConfluent());
  for (const auto& s : two.all) EXPECT_EQ(s->commands().at(0), "(set-logic QF_LIA)");
}

TEST(Orchestration, AMethodMovesValuesIntoTheGuardBeforeItsCriterion) {
  TempDir dir;
  ReadSystem in = readSystem(dir, "(format LCTRS :logic QF_LIA)\n(fun f 1 :sort (Int Int))\n(rule (f 0) 1)\n");
  std::string seenRule;
  int64_t seenCounter = -1;
  // asMethod turns f(0) into f(?fresh_40) with the guard (= ?fresh_40 0), drawing one number, so
  // the criterion sees a counter of 41.
  Method m = asMethod(in.system(), [&](Analysis& a, const LCTRS<FId, VId>& s) {
    seenRule = toSExpr(s.rules.at(0));
    seenCounter = a.counter();
    return CRResult::maybeConfluent();
  });
  StandIn solver;
  EXPECT_EQ(std::get<CRResult>(runMethod(*solver.get(), Logic::QF_LIA, false, 40, m)), CRResult::maybeConfluent());
  EXPECT_EQ(seenRule, "(f ?fresh_40) -> 1 [(= ?fresh_40 0)]");
  EXPECT_EQ(seenCounter, 41);
  // Moving the value sends nothing, so only the runner's set-logic is logged.
  EXPECT_EQ(solver.commands(), std::vector<std::string>{"(set-logic QF_LIA)"});

  // The lists: six methods, or those of the chosen number.
  EXPECT_EQ(crMethods(in.system()).size(), 6u);
  EXPECT_EQ(allMethods(in.system()).size(), 6u);
  // Choices 1 to 4 give one method each, and 5 gives its two variants.
  for (int64_t n = 1; n <= 5; ++n) EXPECT_EQ(chooseMethod(in.system(), n).size(), n == 5 ? 2u : 1u);
}

TEST(Orchestration, SequentialRunOfTheMethodListsStopsAtOrthogonality) {
  // Without rules there are no critical pairs: the first method decides and
  // the five solvers after it are never spoken to, not even "set-logic".
  TempDir dir;
  ReadSystem in = readSystem(dir, "(format LCTRS :logic QF_LIA)\n(fun f 1 :sort (Int Int))\n");
  StandIns solvers(6);
  // Orthogonality is the first method, and with no critical pairs it decides at once.
  CRResult r = analyzeConfluenceSeq(solvers.handles(), std::nullopt, in.counter, false, in.system());
  EXPECT_EQ(r.kind, CRResult::Confluent);
  EXPECT_EQ(r.crMethod, CRMethod::Orthogonality);
  EXPECT_EQ(solvers.all[0]->commands().at(0), "(set-logic QF_LIA)");
  for (std::size_t i = 1; i < 6; ++i) EXPECT_TRUE(solvers.all[i]->commands().empty()) << "solver " << i;
}

TEST(Orchestration, IsConfluentStartsSolversOfItsOwn) {
  if (!testing_support::onPath("z3")) GTEST_SKIP() << "z3 not installed";
  TempDir dir;
  ReadSystem in = readSystem(dir, "(format LCTRS :logic QF_LIA)\n(fun f 1 :sort (Int Int))\n");
  // No handles are passed: isConfluent starts its solvers itself from the ExtSolver choice, which
  // is why z3 must be installed.
  CRResult r = isConfluent(ExtSolver::Z3, 5, in.counter, false, in.system());
  EXPECT_EQ(r.kind, CRResult::Confluent);
}

}  // namespace
}  // namespace varnu
