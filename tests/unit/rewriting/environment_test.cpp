#include "rewriting/environment.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "solver_test_support.hpp"

namespace varnu {
namespace {

using namespace testing_support;

// These two replies acknowledge the two start-up set-option commands that every started solver
// sends first.
const std::string kStartup = "success\nsuccess\n";

// freshI hands out the current counter and advances it: starting at 7 gives 7 and 8 and leaves 9.
// In the outcome, index 0 is the Error and index 1 is the value.
TEST(AnalysisM, FreshNumbersAndTheCounterAfterSuccessAndFailure) {
  auto two = [](Analysis& a) {
    int64_t x = a.freshI();
    int64_t y = a.freshI();
    return std::vector<int64_t>{x, y};
  };
  auto ok = run(two, Reference{}, 7);
  ASSERT_EQ(ok.outcome.index(), 1u);
  EXPECT_EQ(std::get<1>(ok.outcome), (std::vector<int64_t>{7, 8}));
  EXPECT_EQ(ok.counter, 9);

  // The counter survives the failure; the steps after it do not run.
  bool after = false;
  auto failing = [&](Analysis& a) {
    two(a);
    // mError stops the computation at once, so `after` stays false, and the outcome is a MayError
    // carrying this message.
    mError("undecided");
    after = true;
    return 0;
  };
  auto bad = run(failing, Reference{}, 7);
  ASSERT_EQ(bad.outcome.index(), 0u);
  EXPECT_EQ(std::get<0>(bad.outcome).kind, Error::MayError);
  EXPECT_EQ(std::get<0>(bad.outcome).message, "undecided");
  EXPECT_EQ(bad.counter, 9);
  EXPECT_FALSE(after);
}

TEST(AnalysisM, ErrorKindsAndComputationsWithoutAValue) {
  auto severe = run([](Analysis&) -> int { sError("Cannot make a step if no starting term is available."); },
                    Reference{}, 0);
  ASSERT_EQ(severe.outcome.index(), 0u);
  EXPECT_EQ(std::get<0>(severe.outcome).kind, Error::SevError);

  auto given = run([](Analysis&) { throwError(Error{Error::MayError, "m"}); }, Reference{}, 3);
  ASSERT_EQ(given.outcome.index(), 0u);
  EXPECT_EQ(std::get<0>(given.outcome).kind, Error::MayError);
  EXPECT_EQ(given.counter, 3);

  // A computation that returns nothing yields monostate, and its counter still advances from 3 to
  // 4.
  auto nothing = run([](Analysis& a) { a.freshI(); }, Reference{}, 3);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(nothing.outcome));
  EXPECT_EQ(nothing.counter, 4);
}

TEST(AnalysisM, FatalConditionsAreNotErrors) {
  // At the largest int64 the counter cannot advance, so the process exits with code 1 rather than
  // returning an Error.
  EXPECT_EXIT(run([](Analysis& a) { return a.freshI(); }, Reference{}, std::numeric_limits<int64_t>::max()),
              testing::ExitedWithCode(1), "^varnu: The supply of fresh variables is exhausted.\n$");
  EXPECT_EXIT(run([](Analysis& a) { a.getSolver(); }, Reference{}, 0), testing::ExitedWithCode(1),
              "^varnu: The analysis needs an SMT solver, but none was started.\n$");
}

TEST(Eval, SendsTheLogicFirstAndReturnsTheOutcome) {
  TempDir d;
  auto s = startSolver(scripted(d, ""), false);
  // Failing at once still leaves the set-logic sent.
  auto failed = eval(*s, std::nullopt, false, 0, [](Analysis&) -> int { mError("no"); });
  EXPECT_EQ(failed.index(), 0u);
  auto logic = eval(*s, Logic::QF_LRA, true, 0, [](Analysis& a) { return a.getReaderLogic(); });
  ASSERT_EQ(logic.index(), 1u);
  EXPECT_EQ(std::get<1>(logic), Logic::QF_LRA);
  // Two methods from the same counter draw the same numbers.
  auto draw = [](Analysis& a) { return a.freshI() * 100 + a.freshI(); };
  // Each eval starts its counter at 5, so both calls draw the same two numbers and give the same
  // result.
  EXPECT_EQ(std::get<1>(eval(*s, Logic::QF_LIA, false, 5, draw)), 506);
  EXPECT_EQ(std::get<1>(eval(*s, Logic::QF_LIA, false, 5, draw)), 506);
  s->forceStop();
  std::vector<std::string> log = readLines(d.file("log"));
  EXPECT_EQ(std::vector<std::string>(log.begin() + 2, log.end()),
            (std::vector<std::string>{"(set-logic ALL)", "(set-logic QF_LRA)", "(set-logic QF_LIA)",
                                      "(set-logic QF_LIA)"}));
}

TEST(Eval, AnUnacknowledgedLogicIsASolverFailureAndTheComputationDoesNotRun) {
  TempDir d;
  // The third reply answers set-logic with "unsupported" instead of "success". That mismatch is
  // thrown as SolverFailure before the computation starts.
  auto s = startSolver(scripted(d, kStartup + "unsupported\n"), false);
  bool ran = false;
  try {
    eval(*s, Logic::QF_NIA, false, 0, [&](Analysis&) { ran = true; });
    ADD_FAILURE() << "no failure";
  } catch (const SolverFailure& e) {
    EXPECT_STREQ(e.what(),
                 "user error (Unexpected result from the SMT solver:\n  Expected: success\n  Result: unsupported\n)");
  }
  EXPECT_FALSE(ran);
}

TEST(Eval, SolverFailuresPassThroughTheComputation) {
  TempDir d;
  // After set-logic and the push are acknowledged, the script's @exit step follows. The resulting
  // SolverFailure escapes eval instead of becoming an Error outcome.
  auto s = startSolver(scripted(d, kStartup + "success\n@exit\n"), false);
  EXPECT_THROW(eval(*s, Logic::QF_LIA, false, 0, [](Analysis& a) { return a.getSolver().checkInNewScope({}); }),
               SolverFailure);
}

// The guard [x > 0, x <= y] over integer variables x_0 and y_1, with --debug:
// the whole dialogue from the start-up on, one line per command and answer.
TEST(Eval, DebugDialogueOfAGuardQuery) {
  TempDir d;
  // Capturing begins before startSolver, so the start-up options also appear in the debug output.
  testing::internal::CaptureStdout();
  auto s = startSolver(scripted(d, ""), true);
  auto query = [](Analysis& a) {
    auto decl = [](const char* x) {
      return SExpr::List({SExpr::Atom("declare-fun"), SExpr::Atom(x), SExpr::List(), SExpr::Atom("Int")});
    };
    SExpr guard = SExpr::List({SExpr::Atom("and"), atoms({">", "x_0", "0"}), atoms({"<=", "x_0", "y_1"})});
    return a.getSolver().checkInNewScope({decl("x_0"), decl("y_1"), SExpr::List({SExpr::Atom("assert"), guard})});
  };
  auto r = eval(*s, Logic::QF_LIA, true, 0, query);
  s->forceStop();
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(r.index(), 1u);
  EXPECT_EQ(std::get<1>(r), Result::Sat);
  EXPECT_EQ(out,
            "[send->] (set-option :print-success true)\n"
            "[<-recv] success\n"
            "[send->] (set-option :produce-models true)\n"
            "[<-recv] success\n"
            "[send->] (set-logic QF_LIA)\n"
            "[<-recv] success\n"
            "[send->] (push 1)\n"
            "[<-recv] success\n"
            "[send->] (declare-fun x_0 () Int)\n"
            "[<-recv] success\n"
            "[send->] (declare-fun y_1 () Int)\n"
            "[<-recv] success\n"
            "[send->] (assert (and (> x_0 0) (<= x_0 y_1)))\n"
            "[<-recv] success\n"
            "[send->] (check-sat)\n"
            "[<-recv] sat\n"
            "[send->] (pop 1)\n"
            "[<-recv] success\n");
}

TEST(Eval, CancellingTheTokenStopsTheComputation) {
  TempDir d;
  auto s = startSolver(scripted(d, kStartup + "success\n@hang\n"), false);
  CancelToken token;
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    token.cancel();
  });
  // Blocked on the solver: woken by the cancellation.
  EXPECT_THROW(eval(*s, Logic::QF_LIA, false, 0, [](Analysis& a) { return a.getSolver().checkInNewScope({}); }, &token),
               Cancelled);
  canceller.join();
  // Not talking to the solver: stops at its next check.
  auto looping = [](Analysis& a) {
    for (;;) a.checkCancelled();
  };
  // The token is already cancelled, so the first checkCancelled throws and the endless loop ends.
  EXPECT_THROW(run(looping, Reference{}, 0, &token), Cancelled);
}

}  // namespace
}  // namespace varnu
