// The dialogue with the installed solvers themselves.
#include <gtest/gtest.h>

#include "rewriting/environment.hpp"
#include "rewriting/smt_names.hpp"
#include "solver_test_support.hpp"

namespace varnu {
namespace {

using namespace testing_support;

// Builds a declaration of a constant with no arguments; the name goes through smtSymbol, so names
// such as "0" or ones holding a double quote reach the solver in the form smtSymbol gives them.
SExpr declare(std::string_view name, const char* sort) {
  return SExpr::List({SExpr::Atom("declare-fun"), SExpr::Atom(smtSymbol(name)), SExpr::List(), SExpr::Atom(sort)});
}

SExpr assertion(SExpr e) { return SExpr::List({SExpr::Atom("assert"), std::move(e)}); }

// Builds a two-argument application such as (> a b); used for every comparison the queries below
// assert.
SExpr app(const char* f, SExpr a, SExpr b) { return SExpr::List({SExpr::Atom(f), std::move(a), std::move(b)}); }

SExpr var(std::string_view name) { return SExpr::Atom(smtSymbol(name)); }

class RealSolver : public testing::TestWithParam<ExtSolver> {
 protected:
  // Runs before each test: it looks up the program this parameter's command line would start, and
  // skips the test when that program is not on the path, so a machine without the solver reports a
  // skip, not a failure.
  void SetUp() override {
    program_ = solverCommandLine(GetParam(), 5).program;
    if (!onPath(program_)) GTEST_SKIP() << program_ << " is not installed";
  }
  std::string program_;
};

TEST_P(RealSolver, AnswersGuardQueriesWithQuotedNamesAndNegativeValues) {
  // Three checks, each in its own scope. The first asks for "0" above -1, "a\"b" equal to it and
  // "?fresh_4" below -3, which integers can meet, so sat. The second asks for x_0 strictly between
  // 0 and 1, which no integer is, so unsat. The empty check asserts nothing and is sat.
  auto queries = [](Analysis& a) {
    Solver& sv = a.getSolver();
    // Names that are no simple symbols, and negative values.
    std::vector<SExpr> sat = {declare("0", "Int"), declare("a\"b", "Int"), declare("?fresh_4", "Int"),
                              assertion(SExpr::List({SExpr::Atom("and"), app(">", var("0"), smtValue("-1")),
                                                     app("=", var("a\"b"), var("0")),
                                                     app("<", var("?fresh_4"), smtValue("-3"))}))};
    std::vector<SExpr> unsat = {declare("x_0", "Int"),
                                assertion(SExpr::List({SExpr::Atom("and"), app(">", var("x_0"), smtValue("0")),
                                                       app("<", var("x_0"), smtValue("1"))}))};
    return std::vector<Result>{sv.checkInNewScope(sat), sv.checkInNewScope(unsat), sv.checkInNewScope({})};
  };
  // Each mode runs the whole exchange; only debug mode prints the dialogue, which the last check
  // of the loop relies on.
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug" : "pipelined");
    std::vector<std::variant<Error, std::vector<Result>>> outcomes;
    std::optional<SolverFailure> refusal;
    std::vector<pid_t> pids;
    // Starting, querying and stopping all happen inside the capture, so any debug trace they print
    // lands in `out`.
    std::string out = capturingStdout([&] {
      // Two solvers are started and each answers the same queries on its own; an outcome holding
      // index 1 is the result list, not an Error.
      auto solvers = startSolvers(GetParam(), 2, debug, 5);
      for (auto& s : solvers) {
        pids.push_back(s->pid());
        outcomes.push_back(eval(*s, Logic::QF_LIA, debug, 0, queries));
      }
      try {
        // Sent straight to the solver outside eval, naming a symbol that was never declared, so
        // the call is expected to throw SolverFailure.
        solvers[0]->checkInNewScope({assertion(app(">", var("nowhere"), smtValue("0")))});
      } catch (const SolverFailure& e) {
        refusal = e;
      }
      // Both processes are stopped here; the loop over pids below checks that they are gone.
      for (auto& s : solvers) s->forceStop();
    });
    ASSERT_EQ(outcomes.size(), 2u);
    for (const auto& o : outcomes) {
      ASSERT_EQ(o.index(), 1u);
      EXPECT_EQ(std::get<1>(o), (std::vector<Result>{Result::Sat, Result::Unsat, Result::Sat}));
    }
    // An undeclared name is refused. Z3 answers with an error and goes on;
    // cvc5 answers with an error and quits, so the pop finds no solver and
    // its missing response takes the place of the refusal.
    ASSERT_TRUE(refusal.has_value());
    if (GetParam() == ExtSolver::Z3) {
      EXPECT_EQ(refusal->kind(), SolverFailure::Kind::UserError);
      EXPECT_NE(refusal->message().find("  Result: (error"), std::string::npos) << refusal->message();
    } else {
      EXPECT_EQ(refusal->kind(), SolverFailure::Kind::MissingResponse);
    }
    for (pid_t pid : pids) EXPECT_TRUE(processGone(pid));
    // The set-logic line and its success reply appear in the output in debug mode and nowhere in
    // pipelined mode.
    EXPECT_EQ(out.find("[send->] (set-logic QF_LIA)\n[<-recv] success\n") != std::string::npos, debug);
  }
}

// The third argument names each instance "Z3" or "CVC5" in the test output.
INSTANTIATE_TEST_SUITE_P(Installed, RealSolver, testing::Values(ExtSolver::Z3, ExtSolver::CVC5),
                         [](const testing::TestParamInfo<ExtSolver>& info) {
                           return info.param == ExtSolver::Z3 ? std::string("Z3") : std::string("CVC5");
                         });

}  // namespace
}  // namespace varnu
