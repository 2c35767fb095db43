// Speed and memory of the ARI reader: reads the largest corpus file (or the
// files given on the command line) through the driver's entry, from opening
// the file to the finished record, several times, and reports the best and
// the median time, the size of the result and the peak resident set size.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "data/parser/ari.hpp"
#include "utils/large_stack.hpp"

namespace {

double peakRssMb() {
  struct rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

void report(const std::string& path) {
  constexpr int kRuns = 9;
  std::vector<double> ms;
  std::size_t rules = 0, funs = 0;
  std::int64_t counter = 0;
  for (int run = 0; run < kRuns; ++run) {
    auto t0 = std::chrono::steady_clock::now();
    varnu::ari::Input input = varnu::ari::readAriFile(path);
    counter = input.counter;
    auto lctrs = varnu::ari::inputToLctrs(std::move(input));
    auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    rules = lctrs.rules.size();
    funs = lctrs.funs.size();
  }
  const double first = ms.front();
  std::sort(ms.begin(), ms.end());
  std::error_code ec;
  auto bytes = std::filesystem::file_size(path, ec);
  std::printf(
      "%s\n  %.2f MB, %zu rules, %zu symbols, %lld variables\n"
      "  first run %.2f ms, best %.2f ms, median %.2f ms of %d; peak RSS %.1f MB\n",
      path.c_str(), static_cast<double>(bytes) / 1e6, rules, funs, static_cast<long long>(counter), first, ms.front(),
      ms[ms.size() / 2], kRuns, peakRssMb());
}

}  // namespace

int main(int argc, char** argv) {
  // The theory files are found relative to the repository root.
  if (!std::filesystem::exists("varnu-theories")) std::filesystem::current_path(VARNU_SOURCE_DIR);
  std::vector<std::string> paths(argv + 1, argv + argc);
  if (paths.empty()) paths.push_back(std::string(VARNU_CORPUS_DIR) + "/ari/its-T2_agafp.t2.ari");
  varnu::withLargeStack([&] {
    for (const auto& p : paths) report(p);
  });
  return 0;
}
