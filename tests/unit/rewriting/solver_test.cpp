/*
 * Exercises the SMT solver process layer against small shell scripts that act as the solver. It
 * covers the command line built for each solver kind, the start-up handshake, and query dialogues
 * in pipelined and debug mode. It also covers how bad or missing answers become SolverFailure
 * messages, and how forceStop, cancelling and fatal() end the child. Most dialogue tests write the
 * replies into a temporary directory and then read back the log of the commands the script
 * received.
 */
#include "rewriting/solver.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <limits>
#include <thread>

#include "solver_test_support.hpp"
#include "utils/fatal.hpp"

namespace varnu {
namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

// These two acknowledgements answer the two set-option commands of kStartupLog, so every scripted
// reply text begins with them.
const std::string kStartup = "success\nsuccess\n";

// Builds (declare-fun name () sort) with an empty argument list, which is how it appears in
// kQueryLog.
SExpr decl(const std::string& name, const std::string& sort) {
  return SExpr::List({SExpr::Atom("declare-fun"), SExpr::Atom(name), SExpr::List(), SExpr::Atom(sort)});
}

// The body of one query, logged as the declaration and assertion lines of kQueryLog.
std::vector<SExpr> guardBody() {
  return {decl("x_0", "Int"), SExpr::List({SExpr::Atom("assert"), SExpr::List({SExpr::Atom("and"), atoms({">", "x_0", "0"})})})};
}

const std::vector<std::string> kStartupLog = {"(set-option :print-success true)", "(set-option :produce-models true)"};
// Every checkInNewScope sends these five commands: the body sits between push 1 and check-sat, and
// the scope is closed with pop 1.
const std::vector<std::string> kQueryLog = {"(push 1)", "(declare-fun x_0 () Int)", "(assert (and (> x_0 0)))",
                                            "(check-sat)", "(pop 1)"};

// The message of a SolverFailure for an unexpected answer; it spans four lines and ends with a
// closing parenthesis on its own line.
std::string userError(const std::string& expected, const std::string& result) {
  return "user error (Unexpected result from the SMT solver:\n  Expected: " + expected + "\n  Result: " + result + "\n)";
}

// The message of the SolverFailure that f throws, or "" when it throws none.
template <class F>
std::string failureOf(F&& f) {
  // Only SolverFailure is caught, so other exceptions such as Cancelled pass through to the test.
  try {
    f();
  } catch (const SolverFailure& e) {
    return e.what();
  }
  return "";
}

// As the driver does: a solver failure ends the run through fatal().
template <class F>
void orFatal(F&& f) {
  // fatal() does not return; the death tests expect exit status 1 and the message printed after
  // "varnu: ".
  try {
    f();
  } catch (const SolverFailure& e) {
    fatal(e.what());
  }
}

TEST(SolverCommandLines, ForEachKind) {
  struct Case {
    ExtSolver kind;
    int64_t t;
    std::string program;
    std::vector<std::string> args;
  };
  // Only Yices gets a timeout argument, and its value is t + 1: 5 gives 6, -1 gives 0, -7 gives
  // -6, and the largest int64 gives 9223372036854775808, with no wrap-around.
  const Case cases[] = {
      {ExtSolver::Z3, 5, "z3", {"-smt2", "-in"}},
      {ExtSolver::CVC5, 5, "cvc5", {"--incremental"}},
      {ExtSolver::Yices, 5, "yices-smt2", {"--incremental", "--timeout=6"}},
      {ExtSolver::Yices, -1, "yices-smt2", {"--incremental", "--timeout=0"}},
      {ExtSolver::Yices, -7, "yices-smt2", {"--incremental", "--timeout=-6"}},
      {ExtSolver::Yices, std::numeric_limits<int64_t>::max(), "yices-smt2",
       {"--incremental", "--timeout=9223372036854775808"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + std::to_string(c.t));
    SolverCommandLine cl = solverCommandLine(c.kind, c.t);
    EXPECT_EQ(cl.program, c.program);
    EXPECT_EQ(cl.args, c.args);
  }
}

TEST(SolverCommandLines, YicesIsStartedWithItsTimeout) {
  TempDir bin;
  // This yices-smt2 writes its arguments one per line into bin/args and then runs the scripted
  // solver with /dev/null as the replies, so every check is answered sat.
  std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + bin.file("args") + "'\nexec sh '" +
                       fixture("scripted-solver.sh") + "' /dev/null\n";
  writeFile(bin.file("yices-smt2"), script);
  ::chmod(bin.file("yices-smt2").c_str(), 0755);
  // Putting the directory first makes chooseSolver find this script before any other yices-smt2;
  // the old PATH comes back when path is destroyed.
  ScopedPath path(bin.path() + ":" + ::getenv("PATH"));
  // Each round starts a new solver, and the redirection truncates args, so the file holds only
  // that round's arguments.
  for (auto [t, arg] : {std::pair<int64_t, const char*>{5, "--timeout=6"}, {-1, "--timeout=0"}}) {
    auto s = chooseSolver(t, false, ExtSolver::Yices);
    EXPECT_EQ(s->checkInNewScope({}), Result::Sat);
    s->forceStop();
    EXPECT_EQ(readLines(bin.file("args")), (std::vector<std::string>{"--incremental", arg}));
  }
}

TEST(SolverDialogue, QueriesInBothModesSendTheSameCommandsAndMapTheAnswers) {
  for (bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug" : "pipelined");
    TempDir d;
    // A comment before an answer is skipped; the third query gets the defaults.
    std::string replies = kStartup + "; note\\nsuccess\nsuccess\nsuccess\nunsat\nsuccess\n" +
                          "success\nsuccess\nsuccess\nunknown\nsuccess\n";
    std::vector<Result> results;
    // Debug mode prints the dialogue to stdout, so it is captured; only the pipelined run is
    // required to print nothing.
    std::string out = capturingStdout([&] {
      auto s = startSolver(scripted(d, replies), debug);
      for (int i = 0; i < 3; ++i) results.push_back(s->checkInNewScope(guardBody()));
    });
    // The third query finds no replies left and gets sat.
    EXPECT_EQ(results, (std::vector<Result>{Result::Unsat, Result::Unknown, Result::Sat}));
    std::vector<std::string> expected = kStartupLog;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), kQueryLog.begin(), kQueryLog.end());
    // Both modes must log the same commands: the two set-options, then the five commands of each
    // query.
    EXPECT_EQ(readLines(d.file("log")), expected);
    if (!debug) {
      EXPECT_EQ(out, "");
    }
  }
}

TEST(SolverDialogue, FailuresGiveTheirMessagesInBothModes) {
  struct Case {
    const char* name;
    std::string replies;           // after the start-up
    std::string pipelinedReplies;  // when the pipelined query needs others
    std::string message;
    bool solverEnded;
    bool popSent;  // the scope is closed although the body failed
  };
  // The replies answer push, declaration, assertion, check and pop in turn, and the first
  // unexpected answer gives the message. A refused push therefore sends no pop, while a failure
  // inside the scope still closes it.
  const Case cases[] = {
      {"push not acknowledged", "sat\n", "", userError("success", "sat"), false, false},
      {"empty list as answer", "()\n", "", userError("success", "()"), false, false},
      {"quoted symbol as answer", "|a b|\n", "", userError("success", "|a b|"), false, false},
      {"declaration refused with an answer over two lines", "success\n(error\\n \"bad sort\")\n", "",
       userError("success", "(error \"bad sort\")"), false, true},
      {"check answered with success", "success\nsuccess\nsuccess\nsuccess\n", "",
       userError("unsat, unknown, or sat", "success"), false, true},
      {"a failing pop replaces the body's failure", "success\n(error x)\npopfail\n",
       "success\n(error x)\nsuccess\nsat\npopfail\n", userError("success", "popfail"), false, true},
      {"stray closing parenthesis ends the answers", ")\n", "", "Missing response from solver", true, false},
      {"solver exits while a command waits", "success\n@exit\n", "", "Missing response from solver", true, false},
  };
  for (const auto& c : cases) {
    for (bool debug : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (debug ? " (debug)" : " (pipelined)"));
      TempDir d;
      // A pipelined query reads an answer for every command it has already sent. Where the body
      // fails early, the pipelined run needs answers for the later commands too; in the pop case
      // those are success for the assertion and sat for the check, before popfail.
      std::string replies = !debug && !c.pipelinedReplies.empty() ? c.pipelinedReplies : c.replies;
      std::string message, later;
      bool goneAfterFailure = false, goneAfterStop = false;
      pid_t pid = 0;
      capturingStdout([&] {
        auto s = startSolver(scripted(d, kStartup + replies), debug);
        pid = s->pid();
        message = failureOf([&] { s->checkInNewScope(guardBody()); });
        // Only the failures that end the answers, a stray parenthesis or an exit, leave the
        // process already gone; the others keep it running.
        goneAfterFailure = processGone(pid);
        // Once the process is gone, any later command must fail with the same missing-response
        // message.
        if (goneAfterFailure) later = failureOf([&] { s->command(atoms({"check-sat"})); });
        s->forceStop();
        goneAfterStop = processGone(pid);
      });
      EXPECT_EQ(message, c.message);
      if (c.popSent) {
        auto log = readLines(d.file("log"));
        EXPECT_EQ(log.empty() ? "" : log.back(), "(pop 1)");
      }
      EXPECT_EQ(goneAfterFailure, c.solverEnded);
      if (c.solverEnded) {
        EXPECT_EQ(later, "Missing response from solver");
      }
      EXPECT_TRUE(goneAfterStop);
    }
  }
}

TEST(SolverDialogue, ErrorStreamIsLoggedInDebugModeOnly) {
  for (bool debug : {false, true}) {
    TempDir d;
    std::string out = capturingStdout([&] {
      // The @stderr lines go to the solver's error stream. The second one is empty and must appear
      // as "[stderr] " with nothing after it.
      auto s = startSolver(scripted(d, "@stderr warning: slow\n@stderr \n" + kStartup), debug);
      s->forceStop();  // waits for the error-stream thread
    });
    if (debug) {
      EXPECT_NE(out.find("[stderr] warning: slow\n"), std::string::npos) << out;
      EXPECT_NE(out.find("\n[stderr] \n"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "");
    }
  }
}

TEST(SolverProcess, ForceStopIsIdempotentAndLaterCommandsFail) {
  TempDir d;
  auto s = startSolver(scripted(d, kStartup), false);
  pid_t pid = s->pid();
  int status = s->forceStop();
  // A solver ended by a signal reports the negated signal number; the script dies on the first
  // TERM, so this is -SIGTERM.
  EXPECT_EQ(status, -SIGTERM);
  EXPECT_TRUE(processGone(pid));
  // A second stop returns the same recorded status.
  EXPECT_EQ(s->forceStop(), status);
  // After the stop every query fails as a missing response.
  EXPECT_EQ(failureOf([&] { s->checkInNewScope({}); }), "Missing response from solver");
}

TEST(SolverProcess, ForceStopAfterAFailedCommandReturnsTheRecordedStatus) {
  TempDir d;
  auto s = startSolver(scripted(d, kStartup + "@exit\n"), false);
  // The script exits instead of acknowledging the push, so the command finds no answer.
  EXPECT_EQ(failureOf([&] { s->ackCommand(atoms({"push", "1"})); }), "Missing response from solver");
  EXPECT_EQ(s->forceStop(), 0);  // the stand-in's own exit status, not a signal
}

TEST(SolverProcess, SolverThatClosesItsPipesGivesAMissingResponse) {
  // Writing to it fails with EPIPE; SIGPIPE must not end the test program.
  for (bool debug : {false, true}) {
    std::string closed, exited;
    capturingStdout([&] {
      // The child closes its input and output before sleeping, so the start-up write or read
      // fails, and this must surface as a SolverFailure.
      closed = failureOf([&] { startSolver({"sh", {"-c", "exec 0<&- 1>&-; exec sleep 5"}}, debug); });
      // Three children that exit at once with status 3 give the same message from startSolvers.
      exited = failureOf([&] { startSolvers({"sh", {"-c", "exit 3"}}, 3, debug); });
    });
    EXPECT_EQ(closed, "Missing response from solver");
    EXPECT_EQ(exited, "Missing response from solver");
  }
}

TEST(SolverProcess, CancellingWakesABlockedCommand) {
  TempDir d;
  auto s = startSolver(scripted(d, kStartup + "@hang\n"), false);
  pid_t pid = s->pid();
  CancelToken token;
  // Attaching links the token to this solver, so that cancel() from another thread can interrupt a
  // command blocked on it.
  token.attach(*s);
  auto start = Clock::now();
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    token.cancel();
  });
  // @hang stops the answers, so the query blocks until the cancel 200 ms later. The 5-second bound
  // shows that it returned soon after the cancel.
  EXPECT_THROW(s->checkInNewScope(guardBody()), Cancelled);
  canceller.join();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  // The token stays cancelled, and later commands on the solver throw Cancelled rather than
  // SolverFailure.
  EXPECT_THROW(token.throwIfCancelled(), Cancelled);
  EXPECT_THROW(s->command(atoms({"check-sat"})), Cancelled);
  // The process was asked to end; the owner's force-stop reaps it.
  s->forceStop();
  EXPECT_TRUE(processGone(pid));
}

TEST(SolverProcess, ForceStopFromAnotherThreadEndsABlockedCommand) {
  TempDir d;
  auto s = startSolver(scripted(d, kStartup + "@hang\n"), false);
  pid_t pid = s->pid();
  auto start = Clock::now();
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The stop comes while the main thread is blocked waiting for the push acknowledgement, and it
    // turns that wait into a missing response.
    s->forceStop();
  });
  EXPECT_EQ(failureOf([&] { s->ackCommand(atoms({"push", "1"})); }), "Missing response from solver");
  stopper.join();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(processGone(pid));
}

TEST(SolverProcess, ASolverIgnoringSigtermIsKilled) {
  // The script ignores TERM, so forceStop has to fall back to SIGKILL and return -SIGKILL, still
  // well within 5 seconds.
  auto s = startSolver({"sh", {"-c", "trap '' TERM; echo success; echo success; exec sleep 600"}}, false);
  pid_t pid = s->pid();
  auto start = Clock::now();
  EXPECT_EQ(s->forceStop(), -SIGKILL);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(processGone(pid));
}

TEST(SolverProcess, MissingProgramFailsTheStart) {
  TempDir empty;
  // PATH holds only an empty directory, so z3 cannot be found.
  ScopedPath path(empty.path());
  // A single start and a start of three both report StartFailure with the system error text.
  for (std::size_t k : {1, 3}) {
    try {
      startSolvers(ExtSolver::Z3, k, false, 5);
      ADD_FAILURE() << "started without a program";
    } catch (const SolverFailure& e) {
      EXPECT_EQ(e.kind(), SolverFailure::Kind::StartFailure);
      EXPECT_STREQ(e.what(), "Could not start the SMT solver z3: No such file or directory");
    }
  }
}

TEST(SolverProcess, FailuresEndTheRunWithStatusOne) {
  // "unsupported" answers the first set-option, so the start-up fails on an unexpected result.
  EXPECT_EXIT(orFatal([] { startSolver({"sh", {"-c", "echo unsupported; exec cat >/dev/null"}}, false); }),
              testing::ExitedWithCode(1),
              "^varnu: user error \\(Unexpected result from the SMT solver:\n  Expected: success\n"
              "  Result: unsupported\n\\)\n$");
  EXPECT_EXIT(orFatal([] { startSolver({"sh", {"-c", "exit 3"}}, false); }), testing::ExitedWithCode(1),
              "^varnu: Missing response from solver\n$");
  TempDir empty;
  ScopedPath path(empty.path());
  // With PATH empty, chooseSolver cannot start cvc5, and orFatal turns that into exit status 1.
  EXPECT_EXIT(orFatal([] { chooseSolver(5, false, ExtSolver::CVC5); }), testing::ExitedWithCode(1),
              "^varnu: Could not start the SMT solver cvc5: No such file or directory\n$");
}

TEST(SolverProcess, AFatalErrorEndsEveryStartedSolver) {
  TempDir d;
  std::string pidFile = d.file("pids");
  // EXPECT_EXIT runs the block in a child process, so the pids are handed back through this file
  // to let the parent check that fatal() ended all three solvers.
  EXPECT_EXIT(
      {
        // These would outlive the program: they never read their input.
        auto solvers = startSolvers({"sh", {"-c", "echo success; echo success; exec sleep 600"}}, 3, false);
        std::string pids;
        for (auto& s : solvers) pids += std::to_string(s->pid()) + "\n";
        writeFile(pidFile, pids);
        fatal("stop");
      },
      testing::ExitedWithCode(1), "^varnu: stop\n$");
  auto pids = readLines(pidFile);
  ASSERT_EQ(pids.size(), 3u);
  for (const auto& p : pids) EXPECT_TRUE(processGone(static_cast<pid_t>(std::stoi(p)))) << p;
}

TEST(SolverStart, ManySolversAtOnce) {
  TempDir d;
  // With an empty replies file, every scripted solver acknowledges each command and answers sat.
  auto solvers = startSolvers(scripted(d, ""), 4, false);
  ASSERT_EQ(solvers.size(), 4u);
  for (auto& s : solvers) EXPECT_EQ(s->checkInNewScope(guardBody()), Result::Sat);
  for (auto& s : solvers) s->forceStop();

  // The first solver's failure is the one reported.
  EXPECT_EQ(failureOf([] { startSolvers({"sh", {"-c", "echo success; echo nope; exec cat >/dev/null"}}, 3, false); }),
            userError("success", "nope"));
}

TEST(SolverStart, DebugStartsOneAfterAnother) {
  TempDir d;
  std::string out = capturingStdout([&] { startSolvers(scripted(d, ""), 2, true); });
  std::string one =
      "[send->] (set-option :print-success true)\n[<-recv] success\n"
      "[send->] (set-option :produce-models true)\n[<-recv] success\n";
  // In debug mode the solvers start in turn, so each start-up dialogue appears whole, one after
  // the other, with no interleaving.
  EXPECT_EQ(out, one + one);
}

TEST(SolverDialogue, LargeQueryDoesNotDeadlockOnFullPipes) {
  // Far more answer text than a pipe holds: the answers must be read while
  // the query is still being written.
  SolverCommandLine echoer{
      "sh", {"-c", "while IFS= read -r l; do if [ \"$l\" = '(check-sat)' ]; then echo sat; else echo success; fi; done"}};
  auto s = startSolver(echoer, false);
  std::vector<SExpr> body;
  for (int i = 0; i < 20000; ++i) body.push_back(decl("x_" + std::to_string(i), "Int"));
  EXPECT_EQ(s->checkInNewScope(body), Result::Sat);
  // A second, empty query still gets its own sat, which shows that the answers stayed in step with
  // the commands.
  EXPECT_EQ(s->checkInNewScope({}), Result::Sat);
}

}  // namespace
}  // namespace varnu
