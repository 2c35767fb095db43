// Queries written ahead of their answers: the solver's tickets, and rule steps
// that send every query whose text is known before reading the answers. The
// results, the fresh numbers and the undecided error are those of the strict
// dialogue; only the order on the wire differs.
#include <gtest/gtest.h>

#include <chrono>

#include "rewriting/parallel.hpp"
#include "rewriting/sequences.hpp"
#include "rewriting/steps.hpp"
#include "rewriting_test_support.hpp"

namespace varnu {
namespace {
using namespace test;

using Strings = std::vector<std::string>;

const STerm x = v("x", 0), z = v("z", 2);
const STerm a = c("a"), b = c("b");

// The stand-in that answers only the checks, from `answers`.
std::unique_ptr<Solver> checkAnswerer(const testing_support::TempDir& dir, const std::string& answers) {
  return startSolver(testing_support::checkAnswering(dir, answers), false);
}

template <class M>
Dialogue talkAhead(const std::string& answers, M&& m) {
  testing_support::TempDir dir;
  auto solver = checkAnswerer(dir, answers);
  solver->allowWriteAhead(true);
  auto out = run(std::forward<M>(m), Reference{Logic::QF_LIA, false, solver.get()}, 0);
  solver->forceStop();
  Dialogue d;
  auto lines = testing_support::readLines(dir.file("log"));
  for (std::size_t i = 2; i < lines.size(); ++i) d.commands.push_back(lines[i]);
  if (std::holds_alternative<Error>(out.outcome)) d.error = std::get<Error>(out.outcome);
  return d;
}

TEST(WriteAhead, TicketsAreAnsweredInSendingOrderWhateverOrderTheyAreClaimed) {
  testing_support::TempDir dir;
  auto s = checkAnswerer(dir, "sat\nunsat\nunknown\nunsat\n");
  uint64_t t0 = s->sendQuery("(assert true)\n");
  uint64_t t1 = s->sendQuery("(assert false)\n");
  uint64_t t2 = s->sendQuery("");
  EXPECT_EQ(s->resultOf(t2), Result::Unknown);
  EXPECT_EQ(s->resultOf(t0), Result::Sat);
  EXPECT_EQ(s->resultOf(t1), Result::Unsat);
  // A claimed ticket cannot be claimed again.
  EXPECT_THROW(s->resultOf(t1), SolverFailure);
  s->forceStop();
}

// The stand-in answering the start-up, then `replies` (see scripted-solver.sh).
std::unique_ptr<Solver> scriptedAhead(const testing_support::TempDir& dir, const std::string& replies) {
  return startSolver(testing_support::scripted(dir, "success\nsuccess\n" + replies), false);
}

// The replies of one query of one command: push, the command, the check, pop.
std::string oneQuery(const std::string& command, const std::string& check) {
  return "success\n" + command + "\n" + check + "\nsuccess\n";
}

TEST(WriteAhead, AbandonedQueriesAreNeitherWaitedForNorJudged) {
  // After the "unknown", the stand-in never answers again, or refuses the
  // next query: neither may matter once the computation has ended.
  for (const char* after : {"@hang\n", "(error \"refused\")\n"}) {
    SCOPED_TRACE(after);
    testing_support::TempDir dir;
    auto s = scriptedAhead(dir, oneQuery("success", "unknown") + after);
    pid_t pid = s->pid();
    uint64_t t0 = s->sendQuery("(assert true)\n");
    s->sendQuery("(assert true)\n");
    EXPECT_EQ(s->resultOf(t0), Result::Unknown);
    auto start = std::chrono::steady_clock::now();
    s->abandonPendingQueries();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    // The solver is asked to end and takes no further command.
    EXPECT_THROW(s->checkInNewScopeText("(assert true)\n"), SolverFailure);
    s->forceStop();
    EXPECT_TRUE(testing_support::processGone(pid));
  }
}

TEST(WriteAhead, WithNothingOutstandingTheSolverStaysInStep) {
  testing_support::TempDir dir;
  auto s = scriptedAhead(dir, oneQuery("success", "unsat") + oneQuery("success", "sat"));
  EXPECT_EQ(s->resultOf(s->sendQuery("(assert true)\n")), Result::Unsat);
  s->abandonPendingQueries();
  EXPECT_EQ(s->checkInNewScopeText("(assert true)\n"), Result::Sat);
  s->forceStop();
}

TEST(WriteAhead, AFailureReadOnTheWayCountsOnlyWhenItsQueryIsClaimed) {
  testing_support::TempDir dir;
  auto s = scriptedAhead(dir, oneQuery("(error \"refused\")", "sat") + oneQuery("success", "unsat") +
                                  oneQuery("success", "sat"));
  uint64_t t0 = s->sendQuery("(assert true)\n");
  uint64_t t1 = s->sendQuery("(assert true)\n");
  EXPECT_EQ(s->resultOf(t1), Result::Unsat);
  EXPECT_THROW(s->resultOf(t0), SolverFailure);
  // The refused query's answers were all taken: the next one is in step.
  EXPECT_EQ(s->checkInNewScopeText("(assert true)\n"), Result::Sat);
  s->forceStop();
}

TEST(WriteAhead, WritingAheadNeverWaitsForASolverThatStoppedReading) {
  // The stand-in answers the first query, then stops reading: far more text
  // than a pipe holds is still written ahead at once.
  testing_support::TempDir dir;
  auto s = scriptedAhead(dir, oneQuery("success", "unknown") + "@hang\n");
  std::string big = "(assert (and";
  for (int i = 0; i < 4000; ++i) big += " true";
  big += "))\n";
  uint64_t t0 = s->sendQuery("(assert true)\n");
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) s->sendQuery(big);
  EXPECT_GT(s->backlog(), std::size_t{1} << 20);
  EXPECT_EQ(s->resultOf(t0), Result::Unknown);
  s->abandonPendingQueries();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(s->backlog(), 0u);
  s->forceStop();
}

TEST(WriteAhead, RuleStepsGiveTheStrictResults) {
  // Two rules at two positions each: f(x) -> a and f(x) -> b on f(f(z)).
  SSys sys = intSystem({createRule(f1("f", x), a, {}), createRule(f1("f", x), b, {})});
  SCTerm t = cterm(f1("f", f1("f", z)));
  // Strict order: sat, valid, not valid; sat, not valid, valid.
  const char* strictAnswers = "sat\nunsat\nsat\nsat\nsat\nunsat\n";
  Strings strict, ahead;
  Dialogue d1 = talk(strictAnswers, 0, [&](Analysis& an) { strict = show(ruleRed(an, sys, std::nullopt, sys.rules, t)); });
  // Ahead: both satisfiability checks first, then each rule's validity checks.
  Dialogue d2 = talkAhead("sat\nsat\nunsat\nsat\nsat\nunsat\n",
                          [&](Analysis& an) { ahead = show(ruleRed(an, sys, std::nullopt, sys.rules, t)); });
  EXPECT_EQ(strict, (Strings{"a []", "(f b) []"}));
  EXPECT_EQ(ahead, strict);
  ASSERT_EQ(d2.queries().size(), d1.queries().size());
  EXPECT_EQ(d2.queries()[0], "(assert true)");
  EXPECT_EQ(d2.queries()[1], "(assert true)");
}

TEST(WriteAhead, TheFirstUndecidedAnswerStillEndsTheSteps) {
  SSys sys = intSystem({createRule(f1("f", x), a, {}), createRule(f1("f", x), b, {})});
  SCTerm t = cterm(f1("f", z));
  for (const char* answers : {"unknown\nsat\n", "sat\nsat\nunknown\n"}) {
    SCOPED_TRACE(answers);
    Dialogue d = talkAhead(answers, [&](Analysis& an) {
      ruleRed(an, sys, std::nullopt, sys.rules, t);
      ADD_FAILURE() << "a partial result was returned";
    });
    ASSERT_TRUE(d.error);
    EXPECT_EQ(d.error->kind, Error::MayError);
    EXPECT_EQ(d.error->message, kUndecided);
  }
}

}  // namespace
}  // namespace varnu

namespace varnu {
namespace {
using namespace test;

// The same computation on real z3, once in the strict dialogue and once with
// the checks written ahead: the same results and the same counter.
template <class M>
std::pair<std::vector<std::string>, int64_t> onZ3(bool ahead, M&& m) {
  auto solver = startSolver(solverCommandLine(ExtSolver::Z3, 5), false);
  solver->allowWriteAhead(ahead);
  solver->ackCommand(setLogicCommand(Logic::QF_LIA));
  std::vector<std::string> shown;
  auto out = run([&](Analysis& an) { shown = m(an); }, Reference{Logic::QF_LIA, false, solver.get()}, 100);
  solver->forceStop();
  EXPECT_FALSE(std::holds_alternative<Error>(out.outcome));
  return {shown, out.counter};
}

TEST(WriteAhead, SequencesAndParallelStepsAreThoseOfTheStrictDialogue) {
  if (!testing_support::onPath("z3")) GTEST_SKIP() << "z3 is not installed";
  const STerm x = v("x", 0), y = v("y", 1);
  // f(x) -> g(x + 1) [x > 0], g(x) -> f(x - 1) [x > 1], f(x) -> x [x <= 0]
  auto minus = [](STerm p, STerm q) { return app(logicSym("-", {Int, Int}, Int), {std::move(p), std::move(q)}); };
  SSys sys = intSystem({createRule(f1("f", x), f1("g", plus(x, num(1))), {gt(x, num(0))}),
                        createRule(f1("g", x), f1("f", minus(x, num(1))), {gt(x, num(1))}),
                        createRule(f1("f", x), x, {ge(num(0), x)})});
  sys.logicFuns[logicSym("-", {Int, Int}, Int)] = {SortSignature{{Int, Int}, Int}, std::nullopt};
  SCTerm start = cterm(consEq(f1("f", y), f1("g", plus(y, num(1)))), {gt(y, num(3))});
  auto sequences = [&](Analysis& an) { return show(rewriteNSeq(an, 3, Position{0}, sys, start.term, start.constraint)); };
  auto parallel = [&](Analysis& an) {
    return show(parallelRewriteStepNSeq(an, 2, Position{1}, sys, start).toVector(an));
  };
  auto strictSeq = onZ3(false, sequences), aheadSeq = onZ3(true, sequences);
  EXPECT_GT(strictSeq.first.size(), 3u);
  EXPECT_EQ(aheadSeq, strictSeq);
  auto strictPar = onZ3(false, parallel), aheadPar = onZ3(true, parallel);
  EXPECT_GT(strictPar.first.size(), 3u);
  EXPECT_EQ(aheadPar, strictPar);
}

}  // namespace
}  // namespace varnu
