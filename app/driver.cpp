#include "driver.hpp"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "analysis/confluence/checking_confluence.hpp"
#include "data/lctrs/writers.hpp"
#include "data/parser/ari.hpp"
#include "data/parser/its.hpp"
#include "data/parser/wst.hpp"
#include "rewriting/critical_pair.hpp"
#include "rewriting/process.hpp"
#include "type/infer.hpp"
#include "type/type_check.hpp"
#include "utils/fatal.hpp"
#include "watchdog.hpp"

namespace varnu {

namespace {

const char* const kRuler = "##################################################";

// Written in two parts under one lock: the system text can be megabytes, and
// appending the line feed would copy it.
void line(std::string_view text) {
  std::lock_guard lock(outputMutex());
  writeOut(text);
  writeOut("\n");
}

void banner(const char* title) {
  line(kRuler);
  line(title);
  line(kRuler);
}

struct ReadSystem {
  LCTRS<NFun, NVar> system;
  int64_t counter;
};

ReadSystem readInput(const Args& args) {
  if (args.its) {
    its::ITSInput in = its::readItsFile(args.filepath);
    return {its::inputToLctrs(in), in.counter};
  }
  ari::Input in = ari::readAriFile(args.filepath);
  const int64_t counter = in.counter;
  return {ari::inputToLctrs(std::move(in)), counter};
}

std::string symbolText(const std::string& s) { return s; }
std::string variableText(const NVar& v) { return toSExpr(v); }

std::string elapsedLine(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
  if (ns < 0) ns = -ns;
  char buf[64];
  std::snprintf(buf, sizeof buf, "Elapsed Time: %6.2f ms", static_cast<double>(ns) * 0.000001);
  return buf;
}

// Runs the chosen orchestration. A failure out of it ends the program right
// here: in the concurrent mode the other tasks may still be using the solvers
// and the system, which unwinding would tear down under them.
CRResult confluenceStage(const Args& args, const std::vector<Solver*>& solvers, int64_t counter,
                         const LCTRS<FId, VId>& sys) {
  try {
    return args.sequential ? analyzeConfluenceSeq(solvers, args.methodI, counter, args.debugFlag, sys)
                           : analyzeConfluence(solvers, args.methodI, counter, args.debugFlag, sys);
  } catch (const SolverFailure& e) {
    fatal(e.what());
  } catch (const FatalError& e) {
    fatal(e.message);
  } catch (const std::exception& e) {
    fatal(e.what());
  } catch (...) {
    fatal("The confluence analysis ended with an unknown failure.");
  }
}

}  // namespace

ExtSolver solverKindOf(const Args& args) {
  if (args.z3) return ExtSolver::Z3;
  if (args.cvc5) return ExtSolver::CVC5;
  if (args.yices) return ExtSolver::Yices;
  return ExtSolver::Z3;
}

int runConversion(const Args& args) {
  writeOut(wstFileToAri(args.filepath) + "\n");
  return 0;
}

int runCriticalPairs(const Args& args) {
  ReadSystem in = readInput(args);
  std::unique_ptr<Solver> solver = chooseSolver(timeLimitOf(args), args.debugFlag, solverKindOf(args));
  // Queries that do not wait for earlier answers may go out ahead of them;
  // with --debug the dialogue stays strictly in turn.
  solver->allowWriteAhead(true);
  SortedLCTRS sorted = deriveTypes(std::move(in.system));
  std::optional<Logic> logic = sorted.system().logic;
  solver->ackCommand(setLogicCommand(logic));
  const LCTRS<FId, VId>& sys = sorted.system();
  auto outcome = run([&](Analysis& a) { return computeCPs(a, sys); }, Reference{logic, args.debugFlag, solver.get()},
                     in.counter)
                     .outcome;
  line(toAriString(std::nullopt, sys));
  if (auto* err = std::get_if<Error>(&outcome)) fatal(err->message);
  const auto& pairs = std::get<1>(outcome);
  if (pairs.empty()) {
    line("No critical pairs");
  } else if (pairs.size() == 1) {
    line("1 critical pair found...\n" + toSExpr(pairs[0]));
  } else {
    std::string text = std::to_string(pairs.size()) + " critical pairs found...\n";
    for (const auto& p : pairs) {
      appendSExpr(text, p);
      text += '\n';
    }
    line(text);
  }
  return 0;
}

int runAnalysis(const Args& args) {
  auto start = std::chrono::steady_clock::now();
  int64_t t = timeLimitOf(args);
  if (t == 0) {
    writeOut("Timeout after 0 seconds.\n");
    return 0;
  }
  CRResult result;
  // Kept past the report, so the system is neither copied nor torn down while
  // the clock runs.
  std::optional<SortedLCTRS> sorted;
  {
    Watchdog watchdog(t);
    std::size_t k = !args.methodI ? 6 : (*args.methodI == 5 ? 2 : 1);
    std::vector<std::unique_ptr<Solver>> solvers = startSolvers(solverKindOf(args), k, args.debugFlag, t);
    for (auto& s : solvers) s->allowWriteAhead(true);
    if (args.verbose) banner("# Parsing the given LCTRS...");
    ReadSystem in = readInput(args);
    if (args.verbose) {
      line("Success");
      banner("# Deriving sorts of variables...");
      line("Success");
      banner("# Type checking rules and terms...");
    }
    sorted.emplace(deriveTypes(std::move(in.system)));
    if (!typeCheck(symbolText, variableText, *sorted)) fatal("Type checking failed...");
    // The type check reads only the rules; building the rest of the system
    // here reports a failure in its symbol maps (a declared value without a
    // sort, say) with the other sorting failures, before "Success", rather
    // than after the analysis has begun.
    const LCTRS<FId, VId>& sys = sorted->system();
    if (args.verbose) line("Success");
    if (!checkLhsRules(sorted->rules())) fatal("Left-hand sides of rules must have a term symbol at root position.");
    if (args.verbose) banner("# Check the given LCTRS for confluence...");
    std::vector<Solver*> handles;
    for (auto& s : solvers) handles.push_back(s.get());
    result = confluenceStage(args, handles, in.counter, sys);
    // Asked in start order, they end together; then each is reaped.
    for (auto& s : solvers) s->requestStop();
    for (auto& s : solvers) s->forceStop();
    watchdog.finish();
  }
  line(show(crresultToResult(result)));
  if (!args.minimalOut) {
    line(toAriString(std::nullopt, sorted->system()));
    line(show(result));
  }
  line(elapsedLine(start, std::chrono::steady_clock::now()));
  return 0;
}

int runDriver(const Args& args) {
  try {
    switch (modeOf(args)) {
      case Mode::Conversion: return runConversion(args);
      case Mode::CriticalPairs: return runCriticalPairs(args);
      case Mode::Analysis: return runAnalysis(args);
    }
  } catch (const SolverFailure& e) {
    fatal(e.what());
  } catch (const FatalError& e) {
    fatal(e.message);
  }
  return 0;
}

void installInterruptHandling() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    int sig = 0;
    sigwait(&set, &sig);
    if (!claimExit()) waitForExit();
    stopAllSolvers();
    std::fflush(stdout);
    // End by the signal itself, as the caller expects of an interrupted program.
    signal(sig, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
  }).detach();
}

}  // namespace varnu
