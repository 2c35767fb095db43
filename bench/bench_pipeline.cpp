// Speed and memory of the front of an analysis run, as the driver takes it:
// reading an ARI file, deriving the sorts, type checking, the left-hand side
// check and finishing the sorted system; then, outside the total, rendering
// the system as ARI text and tearing everything down. Runs on the largest
// corpus file (or the file given on the command line) and on generated files
// of the same shape at 1x, 2x and 4x its number of rules, so that the growth
// with the size of the system shows. Each input is measured in a process of
// its own, which keeps the peak resident set size per input; "first" is the
// first pass in that process, as in a run of the program, the other figures
// are medians of all passes.
//
//   bench_pipeline [FILE]
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/lctrs/writers.hpp"
#include "data/parser/ari.hpp"
#include "data/sexpr.hpp"
#include "node_count.hpp"
#include "type/infer.hpp"
#include "type/type_check.hpp"
#include "utils/large_stack.hpp"

using namespace varnu;

namespace {

using Clock = std::chrono::steady_clock;

double peakRssMb() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// Term nodes of the read system, counted as a tree (shared subterms once per
// occurrence).

// A transition system in the shape of the corpus file: `symbols` locations
// l0, l1, ... of `arity` integer arguments, and `rules` transitions between
// them, each guarded by a left-nested conjunction of one comparison and
// equations between the old and the new value of every argument.
void writeGenerated(const std::string& path, std::size_t symbols, std::size_t rules, std::size_t arity) {
  std::string out = "(format LCTRS :logic QF_LIA)\n";
  std::string sorts;
  for (std::size_t i = 0; i <= arity; ++i) sorts += i ? " Int" : "Int";
  for (std::size_t i = 0; i < symbols; ++i)
    out += "(fun l" + std::to_string(i) + " " + std::to_string(arity) + " :sort (" + sorts + "))\n";
  std::vector<std::string> names;
  for (std::size_t j = 0; j < arity; ++j)
    names.push_back("var_rho_" + std::to_string(j % 7) + "_x" + std::to_string(j));
  for (std::size_t i = 0; i < rules; ++i) {
    out += "(rule (l" + std::to_string(i % symbols);
    for (const auto& n : names) out += " " + n + "^0";
    out += ") (l" + std::to_string((i * 7 + 1) % symbols);
    for (const auto& n : names) out += " " + n + "^post";
    out += ") :guard ";
    for (std::size_t j = 2; j < arity; ++j) out += "(and ";
    out += "(and (<= (+ " + std::to_string(i % 5) + " " + names[0] + "^0) 0) (= " + names[1] + "^post " + names[1] +
           "^post))";
    for (std::size_t j = 2; j < arity; ++j) out += " (= " + names[j] + "^0 " + names[j] + "^post))";
    out += ")\n";
  }
  std::ofstream(path, std::ios::binary) << out;
}

struct Phases {
  double read = 0, derive = 0, check = 0, lhs = 0, finish = 0, render = 0, teardown = 0;
  double total() const { return read + derive + check + lhs + finish; }
};

// One pass as the driver takes it; the node count is taken outside the
// timed stretches.
Phases once(const std::string& path, std::size_t& nodeCount, std::size_t& rules, std::int64_t& variables) {
  Phases p;
  auto t0 = Clock::now();
  auto input = std::make_unique<ari::Input>(ari::readAriFile(path));
  auto system = std::make_unique<NLCTRS>(ari::inputToLctrs(*input));
  auto t1 = Clock::now();
  nodeCount = bench::nodes(*system);
  rules = system->rules.size();
  variables = input->counter;
  auto t2 = Clock::now();
  auto sorted = std::make_unique<SortedLCTRS>(deriveTypes(std::move(*system)));
  auto t3 = Clock::now();
  bool ok = typeCheck([](const std::string& s) { return s; }, [](const NVar& v) { return toSExpr(v); }, *sorted);
  auto t4 = Clock::now();
  bool lhsOk = checkLhsRules(sorted->rules());
  auto t5 = Clock::now();
  const auto& sys = sorted->system();
  auto t6 = Clock::now();
  if (!ok || !lhsOk || sys.rules.size() != rules) {
    std::fprintf(stderr, "%s: the pipeline did not accept the system\n", path.c_str());
    std::exit(1);
  }
  std::size_t textSize = toAriString(std::nullopt, sys).size();
  auto t7 = Clock::now();
  if (textSize == 0) std::exit(1);
  auto t8 = Clock::now();
  sorted.reset();
  system.reset();
  input.reset();
  auto t9 = Clock::now();
  p.read = ms(t0, t1);
  p.derive = ms(t2, t3);
  p.check = ms(t3, t4);
  p.lhs = ms(t4, t5);
  p.finish = ms(t5, t6);
  p.render = ms(t6, t7);
  p.teardown = ms(t8, t9);
  return p;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void report(const std::string& label, const std::string& path) {
  constexpr int kRuns = 7;
  std::vector<Phases> runs;
  std::size_t n = 0, rules = 0;
  std::int64_t variables = 0;
  withLargeStack([&] {
    for (int i = 0; i < kRuns; ++i) runs.push_back(once(path, n, rules, variables));
  });
  auto med = [&](double Phases::*f) {
    std::vector<double> v;
    for (const auto& r : runs) v.push_back(r.*f);
    return median(v);
  };
  std::vector<double> totals;
  for (const auto& r : runs) totals.push_back(r.total());
  const double total = median(totals);
  std::error_code ec;
  auto bytes = std::filesystem::file_size(path, ec);
  std::printf(
      "%-8s %6.2f MB %5zu rules %8lld vars %8zu nodes | read %7.1f  derive %5.1f  check %7.1f  lhs %5.1f  "
      "finish %5.1f | total %7.1f ms (best %7.1f, first %7.1f)  %5.0f ns/node | render %6.1f  teardown %6.1f ms | "
      "peak RSS %6.1f MB\n",
      label.c_str(), static_cast<double>(bytes) / 1e6, rules, static_cast<long long>(variables), n,
      med(&Phases::read), med(&Phases::derive), med(&Phases::check), med(&Phases::lhs), med(&Phases::finish), total,
      *std::min_element(totals.begin(), totals.end()), totals.front(), total * 1e6 / static_cast<double>(n),
      med(&Phases::render), med(&Phases::teardown), peakRssMb());
  std::fflush(stdout);
}

// Measures in a child process, so that each input has its own peak RSS.
void reportApart(const std::string& label, const std::string& path) {
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    report(label, path);
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("%-8s failed\n", label.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // The heap settings of the program's entry.
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_TOP_PAD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  // The theory files are found relative to the repository root.
  if (!std::filesystem::exists("varnu-theories")) std::filesystem::current_path(VARNU_SOURCE_DIR);
  std::string corpus = argc > 1 ? argv[1] : std::string(VARNU_CORPUS_DIR) + "/ari/its-T2_agafp.t2.ari";

  char tmpl[] = "/tmp/bench_pipeline.XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path dir = tmpl;
  // The corpus file has 140 locations of 165 arguments and 221 transitions.
  std::vector<std::pair<std::string, std::string>> inputs;
  for (std::size_t k : {1, 2, 4}) {
    std::string p = (dir / ("gen" + std::to_string(k) + "x.ari")).string();
    writeGenerated(p, 140 * k, 221 * k, 165);
    inputs.emplace_back("gen " + std::to_string(k) + "x", p);
  }

  const char* fileLabel = argc > 1 ? "file" : "corpus";
  if (std::filesystem::exists(corpus)) reportApart(fileLabel, corpus);
  else std::printf("%-8s %s not found\n", fileLabel, corpus.c_str());
  for (const auto& [label, path] : inputs) reportApart(label, path);
  std::filesystem::remove_all(dir);
  return 0;
}
