// Builds, compares and renders a sorted term of 1,000,000 nodes, and reports
// the time of each step and the peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "data/lctrs/ids.hpp"
#include "data/sexpr.hpp"
#include "utils/large_stack.hpp"

using namespace varnu;
using Clock = std::chrono::steady_clock;

static double ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// A balanced binary term over f/2 with variables and values at the leaves,
// plus a spine of unary g, so depth and breadth are both exercised.
static STerm build(int nodes) {
  Sort i = sort("Int");
  FId f = FId::fId("f", {{i, i}, i}, FSymbolType::Standard);
  FId g = FId::fId("g", {{i}, i}, FSymbolType::Standard);
  // Identifiers are shared, as in a sorted system: one per symbol or variable.
  std::vector<VId> xs;
  std::vector<FId> values;
  for (int k = 0; k < 1000; ++k) {
    xs.push_back(VId::vId({"x", k}, i));
    values.push_back(FId::fId(std::to_string(k), {{}, i}, FSymbolType::Logic));
  }
  std::vector<STerm> layer;
  int made = 0;
  for (int k = 0; k < nodes / 4; ++k, ++made)
    layer.push_back(k % 2 ? STerm::Var(xs[k % 1000]) : STerm::Fun(values[k % 1000]));
  while (layer.size() > 1) {
    std::vector<STerm> next;
    for (size_t k = 0; k + 1 < layer.size(); k += 2, ++made) next.push_back(STerm::Fun(f, {layer[k], layer[k + 1]}));
    if (layer.size() % 2) next.push_back(layer.back());
    layer = std::move(next);
  }
  STerm t = layer[0];
  while (made < nodes) {
    t = STerm::Fun(g, {t});
    ++made;
  }
  return t;
}

int main() {
  withLargeStack([] {
    auto t0 = Clock::now();
    STerm a = build(1000000);
    auto t1 = Clock::now();
    STerm b = build(1000000);
    auto t2 = Clock::now();
    bool same = a == b && (a <=> b) == 0;
    auto t3 = Clock::now();
    std::string text = toSExpr(a);
    auto t4 = Clock::now();
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("nodes            %d\n", 1000000);
    std::printf("build            %8.1f ms\n", ms(t0, t1));
    std::printf("compare (==,<=>) %8.1f ms (%s)\n", ms(t2, t3), same ? "equal" : "DIFFERENT");
    std::printf("render           %8.1f ms (%zu bytes)\n", ms(t3, t4), text.size());
    std::printf("peak RSS (2 terms + text) %ld MB\n", ru.ru_maxrss / 1024);
  });
}
