#pragma once
// Entry of the confluence analysis: forms the method list from the method
// choice, pairs it with the solvers the driver started, and picks the result.
// No criterion is available yet, so every method is undecided and no solver
// receives a command: the answer is always "could not be determined".
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/confluence/confluence.hpp"
#include "data/lctrs/lctrs.hpp"
#include "utils/fatal.hpp"

namespace varnu {

// The methods a choice selects, in run order: all six without a choice, one
// for 1 to 4, the two variants of almost parallel closedness for 5.
inline std::size_t chooseMethodCount(std::optional<int64_t> choice) {
  if (!choice) return 6;
  if (*choice >= 1 && *choice <= 4) return 1;
  if (*choice == 5) return 2;
  fatal("chooseMethod: Wrong method specified with \"-m\" flag, please try \"-h\".");
}

template <class SolverList, class FN, class VN>
CRResult analyzeConfluence(const SolverList& solvers, std::optional<int64_t> choice, int64_t /*counter*/,
                           bool /*debug*/, const LCTRS<FIdT<FN>, VIdT<VN>>& /*system*/) {
  std::size_t methods = chooseMethodCount(choice);
  if (methods != std::size(solvers)) fatal("lenSensitiveZip: lengths of lists do not match.");
  return CRResult::maybeConfluent();
}

template <class SolverList, class FN, class VN>
CRResult analyzeConfluenceSeq(const SolverList& solvers, std::optional<int64_t> choice, int64_t counter, bool debug,
                              const LCTRS<FIdT<FN>, VIdT<VN>>& system) {
  return analyzeConfluence(solvers, choice, counter, debug, system);
}

}  // namespace varnu
