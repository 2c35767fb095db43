// Sort inference and type checking on generated systems of growing size:
// many small rules over unsorted symbols and a theory, and one rule with
// deeply nested terms. Prints the time per stage and per term node.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "node_count.hpp"
#include "type/infer.hpp"
#include "type/type_check.hpp"
#include "utils/large_stack.hpp"

using namespace varnu;

namespace {

NTerm var(const std::string& n, int64_t i) { return NTerm::Var(NVar{n, i}); }
// The arity is taken from the argument count, so fun("1", {}) is the constant {"1", 0} and the
// keys match the {name, arity} declarations in theory and wide.
NTerm fun(const std::string& n, std::vector<NTerm> args) {
  auto k = static_cast<int64_t>(args.size());
  return NTerm::Fun(NFun{n, k}, std::move(args));
}

SortSignature sig(std::vector<Sort> a, Sort r) { return SortSignature{std::move(a), std::move(r)}; }

// The sort A in "=" and "ite" is shared between their arguments and result. Values are names made
// of one or more digits only, so "0" and "1" have sort Int while "-1" is not a value.
NLCTRS theory() {
  NLCTRS s;
  const Sort I = sort("Int"), B = boolSort(), A = psort("A");
  s.logicFuns[{"=", 2}] = {sig({A, A}, B), std::nullopt};
  s.logicFuns[{"+", 2}] = {sig({I, I}, I), std::nullopt};
  s.logicFuns[{"-", 2}] = {sig({I, I}, I), std::nullopt};
  s.logicFuns[{">", 2}] = {sig({I, I}, B), std::nullopt};
  s.logicFuns[{"ite", 3}] = {sig({B, A, A}, A), std::nullopt};
  auto numeral = [](const std::string& t) {
    if (t.empty()) return false;
    for (char c : t)
      if (c < '0' || c > '9') return false;
    return true;
  };
  s.valueCheck = [numeral](const NFun& f) { return numeral(f.first); };
  s.valueSort = [numeral](const NFun& f) -> std::optional<Sort> {
    if (numeral(f.first)) return sort("Int");
    return std::nullopt;
  };
  s.theorySorts = {B, I};
  return s;
}

// n rules over n/4 unsorted symbols of arity 2, ~30 nodes each:
//   f_i(x, s(y)) -> g(ite(x = y, x + y, x - 1), f_j(y, s(x))) [x > 0, y > x]
NLCTRS wide(std::size_t n) {
  // syms = n/4+1; for example, n=1000 gives f0..f250. Each rule gets its own x and y (indices 2i
  // and 2i+1), so no variable is shared across rules. The right-hand symbol is f((7i+1)%syms); for
  // example, i=250 gives f245.
  NLCTRS s = theory();
  std::size_t syms = n / 4 + 1;
  for (std::size_t i = 0; i < syms; ++i) s.funs[{"f" + std::to_string(i), 2}] = std::nullopt;
  s.funs[{"s", 1}] = std::nullopt;
  s.funs[{"g", 2}] = std::nullopt;
  int64_t idx = 0;
  for (std::size_t i = 0; i < n; ++i) {
    NTerm x = var("x", idx++);
    NTerm y = var("y", idx++);
    std::string fi = "f" + std::to_string(i % syms);
    std::string fj = "f" + std::to_string((i * 7 + 1) % syms);
    NTerm l = fun(fi, {x, fun("s", {y})});
    NTerm r = fun("g", {fun("ite", {fun("=", {x, y}), fun("+", {x, y}), fun("-", {x, fun("1", {})})}),
                        fun(fj, {y, fun("s", {x})})});
    s.rules.push_back(createRule(l, r, {fun(">", {x, fun("0", {})}), fun(">", {y, x})}));
  }
  return s;
}

// One rule whose sides nest n deep: f(s(s(...x))) -> 1 + (1 + (... x)).
NLCTRS deep(std::size_t n) {
  // Both sides grow by one layer per step around the one x. For n=3 this gives f(s(s(s(x)))) ->
  // 1+(1+(1+x))), which is 3n+3 = 12 nodes in all.
  NLCTRS s = theory();
  s.funs[{"s", 1}] = std::nullopt;
  s.funs[{"f", 1}] = std::nullopt;
  NTerm x = var("x", 0);
  NTerm l = x, r = x;
  for (std::size_t i = 0; i < n; ++i) {
    l = fun("s", {l});
    r = fun("+", {fun("1", {}), r});
  }
  s.rules.push_back(createRule(fun("f", {l}), r, {}));
  return s;
}


double ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Nodes are counted before any timing. The inference-alone pass must run before deriveTypes, which
// moves sys away, and its object is destroyed at the end of the block, inside the timed stretch.
// The ns/node figure uses t0..t2.
void run(const char* name, NLCTRS sys) {
  std::size_t n = bench::nodes(sys);
  auto i0 = std::chrono::steady_clock::now();
  {
    SortInference inf(sys);
    inf.run();
  }
  auto i1 = std::chrono::steady_clock::now();
  auto t0 = std::chrono::steady_clock::now();
  SortedLCTRS s = deriveTypes(std::move(sys));
  // Function names print unchanged and variables as name_index, e.g. x_3.
  bool ok = typeCheck([](const std::string& x) { return x; },
                      [](const NVar& v) { return v.first + "_" + std::to_string(v.second); }, s);
  auto t1 = std::chrono::steady_clock::now();
  const auto& out = s.system();
  auto t2 = std::chrono::steady_clock::now();
  std::printf(
      "%-5s %8zu nodes  inference alone %8.1f ms | derive+check %8.1f ms  rest %7.1f ms  total %8.1f ms"
      "  %5.0f ns/node  %s (%zu rules)\n",
      name, n, ms(i0, i1), ms(t0, t1), ms(t1, t2), ms(t0, t2), ms(t0, t2) * 1e6 / static_cast<double>(n),
      ok ? "ok" : "FALSE", out.rules.size());
}

}  // namespace

int main() {
  // The deep systems nest up to 1,000,000 levels, and all runs happen inside withLargeStack.
  withLargeStack([] {
    for (std::size_t n : {1000, 10000, 100000}) run("wide", wide(n));
    for (std::size_t n : {10000, 100000, 1000000}) run("deep", deep(n));
  });
  return 0;
}
