// Memory and speed of parallel steps on wide right-hand sides. For k = 4, 8,
// ..., 24 it generates a system with a root overlap whose left side is
// f((+ x1 1), ..., (+ xk 1)): one parallel step of it has 4^k elements. It
// then runs, with real z3 and under a deadline, the parallel step of the
// pair's left side and the search for a trivial equation among its
// elements, and reports the solver queries asked, the time to the first
// candidate, how many candidates were tested before the deadline, and the
// peak resident set size. Memory must follow the queries, not the 4^k
// combinations, and the first candidate must come after a time that grows
// with the number of nodes.
//
// Usage: bench_parallel [SECONDS_PER_K]   (default 3)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/confluence/find_trivial.hpp"
#include "data/lctrs/move_values.hpp"
#include "data/parser/ari.hpp"
#include "rewriting/parallel.hpp"
#include "type/infer.hpp"
#include "utils/large_stack.hpp"

namespace {

using namespace varnu;
using Clock = std::chrono::steady_clock;

double peakRssMb() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

std::string wideSystem(int k) {
  std::string sorts, xs, incremented;
  for (int i = 1; i <= k; ++i) {
    sorts += "Int ";
    xs += " x" + std::to_string(i);
    incremented += " (+ x" + std::to_string(i) + " 1)";
  }
  std::string s = "(format LCTRS :logic QF_LIA)\n";
  s += "(fun h " + std::to_string(k) + " :sort (" + sorts + "Int))\n";
  s += "(fun f " + std::to_string(k) + " :sort (" + sorts + "Int))\n";
  s += "(rule (h" + xs + ") (f" + incremented + ") :guard (> x1 0))\n";
  s += "(rule (h" + xs + ") (f" + xs + ") :guard (> x1 1))\n";
  return s;
}

void runOne(int k, double seconds) {
  std::string path = std::filesystem::temp_directory_path() / ("varnu-wide-" + std::to_string(k) + ".ari");
  std::ofstream(path) << wideSystem(k);
  ari::Input in = ari::readAriFile(path);
  int64_t counter = in.counter;
  SortedLCTRS sorted = deriveTypes(ari::inputToLctrs(std::move(in)));
  auto solver = chooseSolver(60, false, ExtSolver::Z3);
  const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  const auto t0 = Clock::now();
  double firstMs = -1;
  uint64_t tested = 0;
  std::string ending = "all tested";
  auto outcome = eval(*solver, sorted.system().logic, false, counter, [&](Analysis& a) {
    auto sys = moveValuesToGuard(a, sorted.system());
    auto pairs = computeCPs(a, sys);
    auto tagged = leftTaggedSystem(sys);
    for (const auto& p : pairs) {
      // The overlay whose left side is the wide one.
      if (!isOverlay(p) || p.critP.left.arg(0).isVar()) continue;
      auto seqs = parallelRewriteStepNSeq(a, 1, Position{0}, tagged, pairEquation(p));
      seqs.forEach(a, [&](const auto& s) {
        if (firstMs < 0 && s->older) firstMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        ++tested;
        if (trivialConstrainedEq(a, tagged, s->newest)) {
          ending = "trivial";
          return true;
        }
        if (Clock::now() <= deadline) return false;
        ending = "deadline";
        return true;
      });
      break;
    }
  });
  if (auto* e = std::get_if<Error>(&outcome)) ending = "error: " + e->message;
  double totalMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  solver->forceStop();
  std::filesystem::remove(path);
  std::printf("k=%2d  nodes %3d  first candidate %8.1f ms  tested %9llu in %7.0f ms (%s)  peak RSS %6.1f MB\n", k,
              3 * k + 1, firstMs, static_cast<unsigned long long>(tested), totalMs, ending.c_str(), peakRssMb());
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::filesystem::exists("varnu-theories")) std::filesystem::current_path(VARNU_SOURCE_DIR);
  double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
  withLargeStack([&] {
    for (int k = 4; k <= 24; k += 4) runOne(k, seconds);
  });
  return 0;
}
