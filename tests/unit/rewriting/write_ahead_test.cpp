// Queries written ahead of their answers: the solver's tickets, and rule steps
// that send every query whose text is known before reading the answers. The
// results, the fresh numbers and the undecided error are those of the strict
// dialogue; only the order on the wire differs.
#include <gtest/gtest.h>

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
  testing_support::writeFile(dir.file("answers"), answers);
  return startSolver(
      SolverCommandLine{"sh", {testing_support::fixture("check-sat-solver.sh"), dir.file("answers"), dir.file("log")}},
      false);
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

TEST(WriteAhead, DiscardedAnswersLeaveTheSolverInStep) {
  testing_support::TempDir dir;
  auto s = checkAnswerer(dir, "unsat\nunsat\nsat\n");
  s->sendQuery("(assert true)\n");
  s->sendQuery("(assert true)\n");
  s->discardPendingQueries();
  EXPECT_EQ(s->checkInNewScopeText("(assert true)\n"), Result::Sat);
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
