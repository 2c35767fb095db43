#pragma once
// Parallel closedness and its two almost-parallel variants: every critical
// pair of a left-linear system closes by one parallel step on its left side
// (root overlaps may also step their right side).
#include "analysis/confluence/confluence.hpp"
#include "data/lctrs/lctrs.hpp"
#include "rewriting/environment.hpp"

namespace varnu {

template <class FN, class VN>
CRResult isParallelClosed(Analysis&, const LCTRS<FIdT<FN>, VIdT<VN>>&) {
  return CRResult::maybeConfluent();
}

template <class FN, class VN>
CRResult isAlmostParallelClosed(Analysis&, const LCTRS<FIdT<FN>, VIdT<VN>>&) {
  return CRResult::maybeConfluent();
}

template <class FN, class VN>
CRResult isAlmostParallelClosedH(Analysis&, const LCTRS<FIdT<FN>, VIdT<VN>>&) {
  return CRResult::maybeConfluent();
}

}  // namespace varnu
